-- Views of the local suite database. Names unquoted (folded to lower case), except the column names of
-- V_TLX_Kundenliste that the customer list spells with blanks and special characters.

SET client_min_messages = warning;
SET search_path = dbo, public;

-- The office list.
CREATE VIEW V_QVR_System_Stammdaten_Kanzleien AS
SELECT p.Ps_Id       AS Id,
       p.Ps_Nr       AS Nr,
       p.Ps_KurzName AS Kurzname,
       p.Ps_Name     AS Name,
       p.Ps_Strasse  AS Strasse,
       p.Ps_PLZ      AS PLZ,
       p.Ps_Ort      AS Ort,
       p.Ps_Telefon  AS Telefon,
       p.Ps_EMail    AS EMail,
       p.Ps_Bis      AS Bis
  FROM Person_v4 p
 WHERE p.Ps_Art = 1
 ORDER BY p.Ps_Nr;

-- The client register: clients, and the offices and partners that it lists beside them (flags Kanzlei,
-- Partner). Employees are not part of it. ManKuendigung is the end date as text, '' when there is none.
-- Papierkorb is 1 when the client has files and all of them are in the recycle bin; a client without
-- files counts as not in the recycle bin.
CREATE VIEW vzPersonalie AS
SELECT p.Ps_Id,
       p.Ps_Nr                                        AS ManNr,
       p.Ps_Name                                      AS Mandant,
       CAST(EXTRACT(year FROM p.Ps_Von) AS integer)   AS Jahr,
       CAST(CASE p.Ps_ManTyp WHEN 1 THEN 'Privatperson'
                             WHEN 2 THEN 'Einzelunternehmen'
                             WHEN 3 THEN 'Gesellschaft'
                             ELSE '' END AS varchar(20)) AS ManTyp,
       p.Ps_Geburtsdatum                              AS Geburtsdatum,
       p.Ps_Von                                       AS ManAufnahme,
       CAST(COALESCE(to_char(p.Ps_Bis, 'DD.MM.YYYY'), '') AS varchar(10)) AS ManKuendigung,
       p.Ps_Firma                                     AS UnternehmenBezeichnung,
       p.Ps_DebitorenNr                               AS DebitorenNummer,
       p.flZustMitarbeiter                            AS Mit_Id,
       p.flZustPartner                                AS ZustPartner_Id,
       p.flZustKanzlei                                AS ZustKanzlei_Id,
       p.flZustKanzlei,
       CASE WHEN EXISTS (SELECT 1 FROM Akten a WHERE a.Ps_Id = p.Ps_Id)
             AND NOT EXISTS (SELECT 1 FROM Akten a WHERE a.Ps_Id = p.Ps_Id AND a.Akt_Papierkorb = 0)
            THEN 1 ELSE 0 END                         AS Papierkorb,
       CASE WHEN p.Ps_Art = 1 THEN 1 ELSE 0 END       AS Kanzlei,
       CASE WHEN p.Ps_Art = 3 THEN 1 ELSE 0 END       AS Partner,
       p.Ps_KurzName                                  AS Kurzname,
       p.Ps_Bis                                       AS Bis
  FROM Person_v4 p
 WHERE p.Ps_Art IN (1, 3, 4);

-- The customer list of the ledger, one row per customer, with its newest valid direct-debit mandate.
CREATE VIEW V_TLX_Kundenliste AS
SELECT k.kd_id            AS Id,
       k.kd_nr            AS Nummer,
       k.kd_bezeichnung   AS Bezeichnung,
       k.kd_kurzname      AS Kurzname,
       k.kd_zhd           AS "z.Hd. von",
       k.kd_geaendert_am  AS "Letzte Änderung",
       k.kd_sammelkonto   AS Sammelkonto,
       k.kd_ustidnr       AS "USt-IdNr",
       k.kd_kreditlimit   AS Kreditlimit,
       k.kd_strasse       AS "Straße (HA)",
       k.kd_plz           AS "PLZ (HA)",
       k.kd_ort           AS "Ort (HA)",
       k.kd_telefon       AS Telefon,
       k.kd_email         AS EMail,
       m.Bkm_Referenz     AS "Mandats-Referenz",
       m.Bkm_Ausstellungsdatum AS "Mandats-Ausstellungsdatum",
       k.ps_id_mandant    AS IdMandant,
       k.ps_id            AS IdPerson
  FROM kunden_v4 k
  LEFT JOIN LATERAL (SELECT b.Bkm_Referenz, b.Bkm_Ausstellungsdatum
                       FROM REt_BankkontoMandat b
                      WHERE b.kd_id = k.kd_id AND b.Ps_Id_Gueltig IS NOT NULL
                      ORDER BY b.Bkm_Ausstellungsdatum DESC, b.Bkm_Id DESC
                      LIMIT 1) m ON true;

-- Orders with the numbers and short names of their office, employee and client.
CREATE VIEW V_QVR_KOrg_OIAuftragAnzeige AS
SELECT a.idAuftrag                AS plAuftragID,
       a.flKanzlei                AS plKanzleiID,
       kz.Ps_Nr                   AS plKanzleiNr,
       kz.Ps_KurzName             AS psKanzlei,
       a.flMitarbeiter            AS plMitarbeiterID,
       mi.Ps_Nr                   AS plMitarbeiterNr,
       mi.Ps_KurzName             AS psMitarbeiter,
       a.flMandant                AS plMandantID,
       ma.Ps_Nr                   AS plMandantNr,
       ma.Ps_KurzName             AS psMandant,
       a.dlAuftragArtNr           AS plAuftragArtNr,
       a.dcAuftragArt             AS psAuftragArt,
       a.dlAngelegenheit          AS plAngelegenheitID,
       a.dlAngelegenheitNr        AS plAngelegenheitNr,
       a.dcAngelegenheit          AS psAngelegenheit,
       a.dcAngelegenheitErweitert AS psAngelegenheitErweitert,
       a.diMonat                  AS plMonat,
       a.dlJahr                   AS plJahr,
       a.dlObjektNr               AS plObjektNr,
       a.diLfdNr                  AS plLfdNr,
       a.dwGebuehr                AS pcIstGebuehr,
       a.flRechnung               AS plRechnungID,
       a.diBerechArt              AS plBerechnungsArt,
       a.diAbrechArt              AS plAbrechnungsArt,
       a.diZustand                AS plZustand,
       a.ddAenderungAm            AS pdAenderungAm
  FROM tAuftrag a
  LEFT JOIN Person_v4 kz ON kz.Ps_Id = a.flKanzlei
  LEFT JOIN Person_v4 mi ON mi.Ps_Id = a.flMitarbeiter
  LEFT JOIN Person_v4 ma ON ma.Ps_Id = a.flMandant;

-- Hours, cost and revenue booked on each order that has work entries: one row per such order, the
-- same rows as grouping tLeistung by flAuftrag (every entry names an existing order). Written per
-- order so that a query joining the view on the order id sums only the entries of the orders it
-- reads; PostgreSQL does not push a join key into a grouped view, and the order preview would
-- otherwise sum the entries of every office before its first row.
CREATE VIEW V_QVR_KOrg_OIAuftrag_Umsatz AS
SELECT a.idAuftrag           AS flAuftrag,
       u.pcStundenAnzahl,
       u.pcIstKosten,
       u.pcSollUmsatz,
       u.plLeistungen
  FROM tAuftrag a
 CROSS JOIN LATERAL (SELECT SUM(l.dwStunden)    AS pcStundenAnzahl,
                            SUM(l.dwKosten)     AS pcIstKosten,
                            SUM(l.dwSollUmsatz) AS pcSollUmsatz,
                            COUNT(*)            AS plLeistungen
                       FROM tLeistung l
                      WHERE l.flAuftrag = a.idAuftrag) u
 WHERE u.plLeistungen > 0;

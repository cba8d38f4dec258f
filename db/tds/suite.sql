-- The suite's tables and views that the program reads and changes, in T-SQL as they stand in the
-- suite's SQL Server database: the stand-in for that database on the T-SQL test engine
-- (scripts/tds.sh). The same tables as db/schema.sql and db/views.sql for PostgreSQL, with SQL
-- Server's types (int IDENTITY, bit, datetime, nvarchar) and keys. The program's own tables
-- (system parameters, logins, outbox, heartbeat, service agreements) come from db/sqlserver/schema.sql,
-- as in an office, and so do the journal, the login procedures and the rights.
--
-- Column names that the statements use unqualified in a join exist in only one of the joined tables
-- (db/README.md), exactly as in db/schema.sql.
SET NOCOUNT ON;
GO

-- Every person of the suite: offices, employees, partners and clients.
CREATE TABLE dbo.Person_v4 (
    Ps_Id              int           IDENTITY(1, 1) NOT NULL PRIMARY KEY,
    Ps_Art             smallint      NOT NULL CHECK (Ps_Art IN (1, 2, 3, 4)), -- 1 Kanzlei, 2 Mitarbeiter, 3 Partner, 4 Mandant
    Ps_Nr              int           NOT NULL,
    Ps_KurzName        nvarchar(50)  NOT NULL,
    Ps_Name            nvarchar(100) NOT NULL,
    Ps_Vorname         nvarchar(50)  NULL,
    Ps_Firma           nvarchar(100) NULL,
    Ps_ManTyp          smallint      NULL CHECK (Ps_ManTyp IN (1, 2, 3)),
    Ps_Geburtsdatum    date          NULL,
    Ps_Von             date          NULL,
    Ps_Bis             date          NULL,                                   -- end date, NULL = none
    Ps_DebitorenNr     int           NULL,
    flZustKanzlei      int           NULL REFERENCES dbo.Person_v4 (Ps_Id),
    flZustMitarbeiter  int           NULL REFERENCES dbo.Person_v4 (Ps_Id),
    flZustPartner      int           NULL REFERENCES dbo.Person_v4 (Ps_Id),
    Ps_Strasse         nvarchar(100) NULL,
    Ps_PLZ             nvarchar(10)  NULL,
    Ps_Ort             nvarchar(60)  NULL,
    Ps_Telefon         nvarchar(40)  NULL,
    Ps_EMail           nvarchar(100) NULL,
    Ps_GeaendertAm     datetime      NOT NULL DEFAULT GETDATE(),
    CONSTRAINT uq_person_v4_art_nr UNIQUE (Ps_Art, Ps_Nr)
);
CREATE INDEX ix_person_v4_flzustkanzlei ON dbo.Person_v4 (flZustKanzlei);
CREATE INDEX ix_person_v4_ps_nr ON dbo.Person_v4 (Ps_Nr);
GO

-- The files of a client; a client counts as being in the recycle bin when none of its files is out of it.
CREATE TABLE dbo.Akten (
    Akt_Id             int           IDENTITY(1, 1) NOT NULL PRIMARY KEY,
    Ps_Id              int           NOT NULL REFERENCES dbo.Person_v4 (Ps_Id),
    Akt_Nr             int           NOT NULL,
    Akt_Jahr           int           NULL,
    Akt_Bezeichnung    nvarchar(100) NULL,
    Akt_Papierkorb     smallint      NOT NULL DEFAULT 0 CHECK (Akt_Papierkorb IN (0, 1)),
    CONSTRAINT uq_akten_ps_nr UNIQUE (Ps_Id, Akt_Nr)
);
CREATE INDEX ix_akten_ps_id_papierkorb ON dbo.Akten (Ps_Id, Akt_Papierkorb);
GO

CREATE TABLE dbo.AuftragsArt_v4 (
    AufArt_Id          int           IDENTITY(1, 1) NOT NULL PRIMARY KEY,
    AufArt_Nr          int           NOT NULL UNIQUE,
    AufArt_Name        nvarchar(100) NOT NULL
);
GO

CREATE TABLE dbo.Angelegenheit_v4 (
    Ang_Id             int           IDENTITY(1, 1) NOT NULL PRIMARY KEY,
    AufArt_Id          int           NOT NULL REFERENCES dbo.AuftragsArt_v4 (AufArt_Id),
    Ang_Nr             int           NOT NULL,
    Ang_Name           nvarchar(100) NOT NULL,
    CONSTRAINT uq_angelegenheit_v4_art_nr UNIQUE (AufArt_Id, Ang_Nr)
);
GO

-- Responsible office and employee per client and order type.
CREATE TABLE dbo.tManAufartKanzMit (
    flMan              int           NOT NULL REFERENCES dbo.Person_v4 (Ps_Id),
    flAufArt           int           NOT NULL REFERENCES dbo.AuftragsArt_v4 (AufArt_Id),
    flkanz             int           NOT NULL REFERENCES dbo.Person_v4 (Ps_Id),
    flMit              int           NULL REFERENCES dbo.Person_v4 (Ps_Id),
    PRIMARY KEY (flMan, flAufArt)
);
CREATE INDEX ix_tmanaufartkanzmit_flkanz ON dbo.tManAufartKanzMit (flkanz);
GO

-- Standing orders; orders that a standing order produced carry its matter, client and object number.
CREATE TABLE dbo.tDauerAuftrag (
    idDA                   int       IDENTITY(1, 1) NOT NULL PRIMARY KEY,
    flKanz                 int       NOT NULL REFERENCES dbo.Person_v4 (Ps_Id),
    flMan                  int       NOT NULL REFERENCES dbo.Person_v4 (Ps_Id),
    flAng                  int       NOT NULL REFERENCES dbo.Angelegenheit_v4 (Ang_Id),
    diLfdNr                int       NOT NULL CHECK (diLfdNr > 0),
    ddtStart               datetime  NOT NULL,
    ddtStop                datetime  NULL,                  -- NULL = running
    diPerArt               smallint  NOT NULL,
    flMitId                int       NULL REFERENCES dbo.Person_v4 (Ps_Id),
    ddtLetzteAenderungAm   datetime  NULL,
    flIdLetzteAenderungVon int       NULL REFERENCES dbo.Person_v4 (Ps_Id),
    CONSTRAINT uq_tdauerauftrag_man_ang_nr UNIQUE (flMan, flAng, diLfdNr)
);
CREATE INDEX ix_tdauerauftrag_flkanz ON dbo.tDauerAuftrag (flKanz);
CREATE INDEX ix_tdauerauftrag_flang ON dbo.tDauerAuftrag (flAng);
GO

-- Parts of a standing order, each with its settlement kind (7 = advance flat fee, 9 = not settled here).
CREATE TABLE dbo.tDauerAuftragTeil (
    idDAT              int           IDENTITY(1, 1) NOT NULL PRIMARY KEY,
    flDA               int           NOT NULL REFERENCES dbo.tDauerAuftrag (idDA),
    diTeilNr           smallint      NOT NULL,
    diAbrechArt        smallint      NOT NULL,
    dwGebuehr          decimal(15,2) NOT NULL DEFAULT 0,
    dwPauschalauslage  decimal(15,2) NOT NULL DEFAULT 0,
    CONSTRAINT uq_tdauerauftragteil_da_nr UNIQUE (flDA, diTeilNr)
);
GO

CREATE TABLE dbo.tDauerAuftragPlanWerte (
    idDAPW             int           IDENTITY(1, 1) NOT NULL PRIMARY KEY,
    flDAT              int           NOT NULL REFERENCES dbo.tDauerAuftragTeil (idDAT),
    diPlanJahr         int           NOT NULL,
    diPlanMonat        smallint      NOT NULL CHECK (diPlanMonat BETWEEN 1 AND 12),
    dwPlanGebuehr      decimal(15,2) NOT NULL DEFAULT 0,
    dwPlanStunden      decimal(9,2)  NOT NULL DEFAULT 0,
    CONSTRAINT uq_tdauerauftragplanwerte UNIQUE (flDAT, diPlanJahr, diPlanMonat)
);
GO

CREATE TABLE dbo.tRechnung (
    idRechnung         int           IDENTITY(1, 1) NOT NULL PRIMARY KEY,
    dlRechnungNr       int           NOT NULL,
    flReKanzlei        int           NOT NULL REFERENCES dbo.Person_v4 (Ps_Id),
    flReMandant        int           NOT NULL REFERENCES dbo.Person_v4 (Ps_Id),
    ddRechnungsDatum   date          NOT NULL,
    dwBetrag           decimal(15,2) NOT NULL
);
GO

-- Orders. The order type and matter are kept by number and name as they were when the order was made.
CREATE TABLE dbo.tAuftrag (
    idAuftrag                int            IDENTITY(1, 1) NOT NULL PRIMARY KEY,
    flKanzlei                int            NOT NULL REFERENCES dbo.Person_v4 (Ps_Id),
    flMandant                int            NOT NULL REFERENCES dbo.Person_v4 (Ps_Id),
    flMitarbeiter            int            NULL REFERENCES dbo.Person_v4 (Ps_Id),
    flMitarbLetzteAenderung  int            NULL REFERENCES dbo.Person_v4 (Ps_Id),
    flRechnung               int            NULL REFERENCES dbo.tRechnung (idRechnung), -- NULL = not invoiced
    dlAuftragArtNr           int            NOT NULL,
    dcAuftragArt             nvarchar(100)  NOT NULL,
    dlAngelegenheit          int            NOT NULL REFERENCES dbo.Angelegenheit_v4 (Ang_Id),
    dlAngelegenheitNr        int            NOT NULL,
    dcAngelegenheit          nvarchar(100)  NOT NULL,
    dcAngelegenheitErweitert nvarchar(200)  NULL,
    diMonat                  smallint       NOT NULL CHECK (diMonat BETWEEN 0 AND 12),
    dlJahr                   int            NOT NULL,
    dlObjektNr               int            NOT NULL DEFAULT 0, -- standing order's diLfdNr, 0 = none
    diLfdNr                  int            NOT NULL DEFAULT 1,
    dwGebuehr                decimal(15,2)  NOT NULL DEFAULT 0,
    diZustand                smallint       NOT NULL,           -- 10 offen … 50 fakturiert, 60 nie fakturiert
    diAbrechArt              smallint       NOT NULL,
    diBerechArt              smallint       NOT NULL,           -- 0 ohne Berechnung; ends in 7 = advance
    ddAenderungAm            datetime       NULL
);
CREATE INDEX ix_tauftrag_flkanzlei ON dbo.tAuftrag (flKanzlei);
CREATE INDEX ix_tauftrag_flmandant ON dbo.tAuftrag (flMandant, flKanzlei, dlAuftragArtNr);
CREATE INDEX ix_tauftrag_flrechnung ON dbo.tAuftrag (flRechnung);
GO

-- Work entries booked on an order.
CREATE TABLE dbo.tLeistung (
    idLeistung         int           IDENTITY(1, 1) NOT NULL PRIMARY KEY,
    flAuftrag          int           NOT NULL REFERENCES dbo.tAuftrag (idAuftrag),
    flLeMitarbeiter    int           NULL REFERENCES dbo.Person_v4 (Ps_Id),
    ddDatum            date          NOT NULL,
    dwStunden          decimal(9,2)  NOT NULL DEFAULT 0,
    dwKosten           decimal(15,2) NOT NULL DEFAULT 0,
    dwSollUmsatz       decimal(15,2) NOT NULL DEFAULT 0
);
CREATE INDEX ix_tleistung_flauftrag ON dbo.tLeistung (flAuftrag);
GO

-- Customers of the accounting ledger, kept under an office (ps_id_mandant); a customer may stand for
-- one of the clients (ps_id).
CREATE TABLE dbo.kunden_v4 (
    kd_id              int           IDENTITY(1, 1) NOT NULL PRIMARY KEY,
    ps_id_mandant      int           NOT NULL REFERENCES dbo.Person_v4 (Ps_Id),
    ps_id              int           NULL REFERENCES dbo.Person_v4 (Ps_Id),
    kd_nr              int           NOT NULL,
    kd_bezeichnung     nvarchar(100) NOT NULL,
    kd_kurzname        nvarchar(50)  NOT NULL,
    kd_zhd             nvarchar(100) NULL,
    kd_sammelkonto     int           NULL,
    kd_ustidnr         nvarchar(20)  NULL,
    kd_kreditlimit     decimal(15,2) NULL,
    kd_strasse         nvarchar(100) NULL,
    kd_plz             nvarchar(10)  NULL,
    kd_ort             nvarchar(60)  NULL,
    kd_telefon         nvarchar(40)  NULL,
    kd_email           nvarchar(100) NULL,
    kd_geaendert_am    datetime      NULL
);
CREATE INDEX ix_kunden_v4_ps_id_mandant ON dbo.kunden_v4 (ps_id_mandant);
GO

-- SEPA direct-debit mandates, stored under the office that collects (Ps_Id); Ps_Id_Gueltig is the
-- person the mandate is currently valid for, NULL = no longer valid.
CREATE TABLE dbo.REt_BankkontoMandat (
    Bkm_Id                 int          IDENTITY(1, 1) NOT NULL PRIMARY KEY,
    Ps_Id                  int          NOT NULL REFERENCES dbo.Person_v4 (Ps_Id),
    kd_id                  int          NULL REFERENCES dbo.kunden_v4 (kd_id),
    Ps_Id_Gueltig          int          NULL REFERENCES dbo.Person_v4 (Ps_Id),
    Bkm_Referenz           nvarchar(35) NOT NULL,
    Bkm_Ausstellungsdatum  date         NOT NULL,
    Bkm_IBAN               nvarchar(34) NOT NULL
);
CREATE INDEX ix_ret_bankkontomandat_ps_id ON dbo.REt_BankkontoMandat (Ps_Id);
CREATE INDEX ix_ret_bankkontomandat_kd_id ON dbo.REt_BankkontoMandat (kd_id);
GO

-- The office list. A view keeps no order on SQL Server; the TOP lets it name one, which the server
-- follows when it reads the view alone, as the office list does.
CREATE VIEW dbo.V_QVR_System_Stammdaten_Kanzleien AS
SELECT TOP (2147483647)
       p.Ps_Id       AS Id,
       p.Ps_Nr       AS Nr,
       p.Ps_KurzName AS Kurzname,
       p.Ps_Name     AS Name,
       p.Ps_Strasse  AS Strasse,
       p.Ps_PLZ      AS PLZ,
       p.Ps_Ort      AS Ort,
       p.Ps_Telefon  AS Telefon,
       p.Ps_EMail    AS EMail,
       p.Ps_Bis      AS Bis
  FROM dbo.Person_v4 p
 WHERE p.Ps_Art = 1
 ORDER BY p.Ps_Nr;
GO

-- The client register: clients, and the offices and partners that it lists beside them (flags Kanzlei,
-- Partner). ManKuendigung is the end date as text dd.mm.yyyy, '' when there is none. Papierkorb is 1
-- when the client has files and all of them are in the recycle bin.
CREATE VIEW dbo.vzPersonalie AS
SELECT p.Ps_Id,
       p.Ps_Nr                                        AS ManNr,
       p.Ps_Name                                      AS Mandant,
       YEAR(p.Ps_Von)                                 AS Jahr,
       CONVERT(nvarchar(20), CASE p.Ps_ManTyp WHEN 1 THEN N'Privatperson'
                                              WHEN 2 THEN N'Einzelunternehmen'
                                              WHEN 3 THEN N'Gesellschaft'
                                              ELSE N'' END) AS ManTyp,
       p.Ps_Geburtsdatum                              AS Geburtsdatum,
       p.Ps_Von                                       AS ManAufnahme,
       CONVERT(varchar(10), ISNULL(CONVERT(varchar(10), p.Ps_Bis, 104), '')) AS ManKuendigung,
       p.Ps_Firma                                     AS UnternehmenBezeichnung,
       p.Ps_DebitorenNr                               AS DebitorenNummer,
       p.flZustMitarbeiter                            AS Mit_Id,
       p.flZustPartner                                AS ZustPartner_Id,
       p.flZustKanzlei                                AS ZustKanzlei_Id,
       p.flZustKanzlei,
       CASE WHEN EXISTS (SELECT 1 FROM dbo.Akten a WHERE a.Ps_Id = p.Ps_Id)
             AND NOT EXISTS (SELECT 1 FROM dbo.Akten a WHERE a.Ps_Id = p.Ps_Id AND a.Akt_Papierkorb = 0)
            THEN 1 ELSE 0 END                         AS Papierkorb,
       CASE WHEN p.Ps_Art = 1 THEN 1 ELSE 0 END       AS Kanzlei,
       CASE WHEN p.Ps_Art = 3 THEN 1 ELSE 0 END       AS Partner,
       p.Ps_KurzName                                  AS Kurzname,
       p.Ps_Bis                                       AS Bis
  FROM dbo.Person_v4 p
 WHERE p.Ps_Art IN (1, 3, 4);
GO

-- The customer list of the ledger, one row per customer, with its newest valid direct-debit mandate.
CREATE VIEW dbo.V_TLX_Kundenliste AS
SELECT k.kd_id            AS Id,
       k.kd_nr            AS Nummer,
       k.kd_bezeichnung   AS Bezeichnung,
       k.kd_kurzname      AS Kurzname,
       k.kd_zhd           AS [z.Hd. von],
       k.kd_geaendert_am  AS [Letzte Änderung],
       k.kd_sammelkonto   AS Sammelkonto,
       k.kd_ustidnr       AS [USt-IdNr],
       k.kd_kreditlimit   AS Kreditlimit,
       k.kd_strasse       AS [Straße (HA)],
       k.kd_plz           AS [PLZ (HA)],
       k.kd_ort           AS [Ort (HA)],
       k.kd_telefon       AS Telefon,
       k.kd_email         AS EMail,
       m.Bkm_Referenz     AS [Mandats-Referenz],
       m.Bkm_Ausstellungsdatum AS [Mandats-Ausstellungsdatum],
       k.ps_id_mandant    AS IdMandant,
       k.ps_id            AS IdPerson
  FROM dbo.kunden_v4 k
 OUTER APPLY (SELECT TOP (1) b.Bkm_Referenz, b.Bkm_Ausstellungsdatum
                FROM dbo.REt_BankkontoMandat b
               WHERE b.kd_id = k.kd_id AND b.Ps_Id_Gueltig IS NOT NULL
               ORDER BY b.Bkm_Ausstellungsdatum DESC, b.Bkm_Id DESC) m;
GO

-- Orders with the numbers and short names of their office, employee and client.
CREATE VIEW dbo.V_QVR_KOrg_OIAuftragAnzeige AS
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
  FROM dbo.tAuftrag a
  LEFT JOIN dbo.Person_v4 kz ON kz.Ps_Id = a.flKanzlei
  LEFT JOIN dbo.Person_v4 mi ON mi.Ps_Id = a.flMitarbeiter
  LEFT JOIN dbo.Person_v4 ma ON ma.Ps_Id = a.flMandant;
GO

-- Hours, cost and revenue booked on each order that has work entries: one row per such order.
CREATE VIEW dbo.V_QVR_KOrg_OIAuftrag_Umsatz AS
SELECT l.flAuftrag,
       SUM(l.dwStunden)    AS pcStundenAnzahl,
       SUM(l.dwKosten)     AS pcIstKosten,
       SUM(l.dwSollUmsatz) AS pcSollUmsatz,
       COUNT(*)            AS plLeistungen
  FROM dbo.tLeistung l
 GROUP BY l.flAuftrag;
GO

-- Small fixed data set of the local suite database. Every row has an explicit id; db/README.md explains
-- which case each row stands for. Office 1 is the source office of the cases, office 2 the target.

SET client_min_messages = warning;
SET search_path = dbo, public;

BEGIN;

-- Offices (Ps_Art 1).
INSERT INTO Person_v4 (Ps_Id, Ps_Art, Ps_Nr, Ps_KurzName, Ps_Name, Ps_Strasse, Ps_PLZ, Ps_Ort, Ps_Telefon, Ps_EMail, Ps_Von) VALUES
  (1, 1, 1, 'Müller & Söhne', 'Kanzlei Müller & Söhne',   'Königstraße 12', '70173', 'Stuttgart', '0711 123450', 'info@mueller-soehne.example', '1990-01-01'),
  (2, 1, 2, 'O''Brien',       'O''Brien Steuerberatung',  'Hafenstraße 3',  '20459', 'Hamburg',   '040 987650',  'kanzlei@obrien.example',      '2005-07-01'),
  (3, 1, 3, 'Weiß',           'Kanzlei Weiß',             'Brühl 8',        '04109', 'Leipzig',   '0341 55550',  'post@kanzlei-weiss.example',  '1998-04-01'),
  (4, 1, 4, 'Groß RA',        'Kanzlei Groß Rechtsanwälte','Äußere Straße 1','90403', 'Nürnberg',  NULL,          NULL,                          '2015-01-01');

-- Employees (Ps_Art 2) and a partner (Ps_Art 3); flZustKanzlei is the office they belong to.
INSERT INTO Person_v4 (Ps_Id, Ps_Art, Ps_Nr, Ps_KurzName, Ps_Name, Ps_Vorname, flZustKanzlei, Ps_Von) VALUES
  (11, 2, 11, 'JBä', 'Bäcker',  'Jürgen',  1, '2001-03-01'),
  (12, 2, 12, 'SDA', 'D''Arcy', 'Siobhán', 2, '2010-09-15'),
  (13, 2, 13, 'ASc', 'Schmidt', 'Anna',    3, '1999-01-01'),
  (14, 2, 14, 'EÖz', 'Öztürk',  'Erwin',   1, '2012-05-01'),
  (21, 3, 21, 'HGr', 'Dr. Groß','Hans',    1, '1990-01-01');

-- Clients (Ps_Art 4).
INSERT INTO Person_v4 (Ps_Id, Ps_Art, Ps_Nr, Ps_KurzName, Ps_Name, Ps_Vorname, Ps_Firma, Ps_ManTyp, Ps_Geburtsdatum,
                       Ps_Von, Ps_Bis, Ps_DebitorenNr, flZustKanzlei, flZustMitarbeiter, flZustPartner,
                       Ps_Strasse, Ps_PLZ, Ps_Ort) VALUES
  (101, 4, 10101, 'Größl',        'Bäckerei Größl GmbH',    NULL,     'Bäckerei Größl GmbH', 3, NULL,         '2004-01-01', NULL,         10101, 1, 11,   21,   'Hauptstraße 5',    '70173', 'Stuttgart'),
  (102, 4, 10102, 'Weißmüller',   'Weißmüller, Jörg',       'Jörg',   NULL,                  1, '1961-02-28', '1995-06-01', NULL,         10102, 1, 14,   NULL, 'Am Bächle 2',      '79098', 'Freiburg'),
  (103, 4, 10103, 'Übermaß',      'Übermaß, Lena',          'Lena',   NULL,                  1, '1988-11-30', '2019-01-01', NULL,         10103, 1, 11,   NULL, 'Gänsemarkt 7',     '20354', 'Hamburg'),
  (104, 4, 10104, 'Ende',         'Ende, Fritz',            'Fritz',  NULL,                  1, '1940-05-08', '1999-01-01', '2023-12-31', 10104, 1, 11,   NULL, 'Schloßallee 1',    '80333', 'München'),
  (105, 4, 10105, 'Ohne Akte',    'Ohne Akte KG',           NULL,     'Ohne Akte KG',        3, NULL,         '2024-02-01', NULL,         NULL,  1, 11,   NULL, NULL,               NULL,    NULL),
  (106, 4, 10106, 'O''Connor',    'O''Connor, Seán',        'Seán',   'O''Connor Consulting',2, '1975-03-17', '2021-03-01', NULL,         10106, 1, 11,   21,   'Irische Gasse 4',  '50667', 'Köln'),
  (107, 4, 10107, 'Spät & Schluss','Spät & Schluss OHG',    NULL,     'Spät & Schluss OHG',  3, NULL,         '2010-01-01', '2022-06-30', 10107, 1, 14,   NULL, 'Endstraße 9',      '01067', 'Dresden'),
  (108, 4, 10108, 'Zwiebel',      'Zwiebel, Käthe',         'Käthe',  NULL,                  1, '1950-07-01', '2017-01-01', NULL,         10108, 1, 11,   NULL, 'Öhringer Weg 3',   '74072', 'Heilbronn'),
  (201, 4, 10201, 'Hafen-Kontor', 'Hafen-Kontor GmbH',      NULL,     'Hafen-Kontor GmbH',   3, NULL,         '2022-01-01', NULL,         10201, 2, 12,   NULL, 'Kaiserkai 1',      '20457', 'Hamburg'),
  (301, 4, 10301, 'Lüdenscheidt', 'Müller-Lüdenscheidt AG', NULL,     'Müller-Lüdenscheidt AG',3, NULL,       '2016-01-01', NULL,         10301, 3, 13,   NULL, 'Badewannenweg 1',  '04103', 'Leipzig'),
  (302, 4, 10302, 'D''Angelo',    'D''Angelo, Marco',       'Marco',  'Pizzeria D''Angelo',  2, '1969-09-09', '2019-01-01', NULL,         10302, 3, 13,   NULL, 'Gohliser Straße 2','04155', 'Leipzig');

-- Files. 103 and 107: all files in the recycle bin; 108: one in, one out; 102 and 302: two files;
-- 105: none.
INSERT INTO Akten (Akt_Id, Ps_Id, Akt_Nr, Akt_Jahr, Akt_Bezeichnung, Akt_Papierkorb) VALUES
  ( 1, 101, 1, 2024, 'Dauerakte Größl',            0),
  ( 2, 102, 1, 2020, 'Dauerakte Weißmüller',       0),
  ( 3, 102, 2, 2024, 'Einkommensteuer 2024',       0),
  ( 4, 103, 1, 2019, 'Dauerakte Übermaß',          1),
  ( 5, 104, 1, 2018, 'Dauerakte Ende',             0),
  ( 6, 106, 1, 2021, 'Dauerakte O''Connor',        0),
  ( 7, 107, 1, 2015, 'Dauerakte Spät & Schluss',   1),
  ( 8, 108, 1, 2017, 'Altakte Zwiebel',            1),
  ( 9, 108, 2, 2024, 'Dauerakte Zwiebel',          0),
  (10, 201, 1, 2022, 'Dauerakte Hafen-Kontor',     0),
  (11, 301, 1, 2016, 'Dauerakte Lüdenscheidt',     0),
  (12, 302, 1, 2019, 'Dauerakte D''Angelo',        0),
  (13, 302, 2, 2023, 'Betriebsprüfung 2023',       0);

-- Order types and matters.
INSERT INTO AuftragsArt_v4 (AufArt_Id, AufArt_Nr, AufArt_Name) VALUES
  (1, 100, 'Finanzbuchhaltung'),
  (2, 200, 'Lohnbuchhaltung'),
  (3, 300, 'Jahresabschluss'),
  (4, 400, 'Einkommensteuererklärung'),
  (5, 500, 'Rechtsberatung');

INSERT INTO Angelegenheit_v4 (Ang_Id, AufArt_Id, Ang_Nr, Ang_Name) VALUES
  (11, 1, 1, 'Laufende Buchführung'),
  (12, 1, 2, 'Umsatzsteuer-Voranmeldung'),
  (21, 2, 1, 'Lohn- und Gehaltsabrechnung'),
  (31, 3, 1, 'Jahresabschluss (Bilanz)'),
  (41, 4, 1, 'Einkommensteuer'),
  (51, 5, 1, 'Gutachten ''Übernahme''');

-- Responsibility per client and order type (flMan, flAufArt, flkanz, flMit).
INSERT INTO tManAufartKanzMit (flMan, flAufArt, flkanz, flMit) VALUES
  (101, 1, 1, 11), (101, 2, 1, 11), (101, 3, 3, 13),
  (102, 1, 1, 14), (102, 4, 1, 14),
  (103, 1, 1, 11),
  (104, 1, 1, 11),
  (105, 1, 1, 11),
  (106, 3, 1, 11),
  (107, 1, 1, 14),
  (108, 1, 1, 11),
  (201, 1, 2, 12),
  (301, 1, 3, 13), (301, 2, 1, 11),
  (302, 1, 3, 13);

-- Standing orders.
INSERT INTO tDauerAuftrag (idDA, flKanz, flMan, flAng, diLfdNr, ddtStart, ddtStop, diPerArt, flMitId,
                           ddtLetzteAenderungAm, flIdLetzteAenderungVon) VALUES
  (1001, 1, 101, 11, 1, '2020-01-01', NULL,         1,  11, '2024-03-01 10:15:00', 14),
  (1002, 1, 101, 21, 1, '2020-01-01', NULL,         1,  11, '2023-12-12 08:00:00', 11),
  (1003, 1, 102, 12, 1, '2019-01-01', '2022-12-31', 1,  14, '2022-12-20 16:30:00', 14),
  (1004, 1, 102, 41, 1, '2021-01-01', NULL,         12, 14, NULL,                  NULL),
  (1005, 1, 103, 11, 1, '2019-01-01', NULL,         1,  11, NULL,                  NULL),
  (1006, 1, 104, 11, 1, '2018-01-01', NULL,         3,  11, NULL,                  NULL),
  (1007, 1, 105, 11, 1, '2024-02-01', NULL,         1,  11, NULL,                  NULL),
  (1008, 1, 106, 31, 1, '2021-01-01', '2023-12-31', 12, 11, '2024-01-05 09:00:00', 11),
  (1009, 1, 106, 31, 2, '2024-01-01', NULL,         12, 11, NULL,                  NULL),
  (1010, 1, 301, 21, 1, '2016-01-01', NULL,         1,  11, NULL,                  NULL),
  (1011, 3, 301, 11, 1, '2016-01-01', NULL,         1,  13, NULL,                  NULL),
  (1012, 2, 201, 11, 1, '2022-01-01', NULL,         1,  12, NULL,                  NULL),
  (1013, 1, 108, 11, 1, '2017-01-01', NULL,         1,  11, NULL,                  NULL);

-- Parts (idDAT = idDA * 10 + part number); diAbrechArt 7 = advance flat fee.
INSERT INTO tDauerAuftragTeil (idDAT, flDA, diTeilNr, diAbrechArt, dwGebuehr, dwPauschalauslage) VALUES
  (10011, 1001, 1, 7, 300.00, 15.00),
  (10012, 1001, 2, 1, 120.00,  0.00),
  (10021, 1002, 1, 7, 200.00, 10.00),
  (10022, 1002, 2, 7,  50.00,  0.00),
  (10031, 1003, 1, 7,  80.00,  4.00),
  (10041, 1004, 1, 9, 450.00,  0.00),
  (10051, 1005, 1, 1,  90.00,  0.00),
  (10061, 1006, 1, 7,  60.00,  3.00),
  (10071, 1007, 1, 1,  45.00,  0.00),
  (10081, 1008, 1, 1, 900.00,  0.00),
  (10091, 1009, 1, 2, 950.00,  0.00),
  (10101, 1010, 1, 1, 210.00,  0.00),
  (10111, 1011, 1, 7, 310.00, 15.50),
  (10121, 1012, 1, 1, 100.00,  0.00),
  (10131, 1013, 1, 7, 300.00, 15.00);

-- Plan values per part.
INSERT INTO tDauerAuftragPlanWerte (idDAPW, flDAT, diPlanJahr, diPlanMonat, dwPlanGebuehr, dwPlanStunden) VALUES
  ( 1, 10011, 2025,  1, 300.00, 2.00),
  ( 2, 10012, 2025,  1, 120.00, 1.00),
  ( 3, 10012, 2025,  2, 120.00, 1.00),
  ( 4, 10041, 2025, 12, 450.00, 4.00),
  ( 5, 10051, 2025,  1,  90.00, 0.50),
  ( 6, 10071, 2025,  1,  45.00, 0.50),
  ( 7, 10081, 2023, 12, 900.00, 8.00),
  ( 8, 10101, 2025,  1, 210.00, 2.50),
  ( 9, 10121, 2025,  1, 100.00, 1.00);

-- Invoices.
INSERT INTO tRechnung (idRechnung, dlRechnungNr, flReKanzlei, flReMandant, ddRechnungsDatum, dwBetrag) VALUES
  (7001, 2024001, 1, 101, '2024-01-31',  357.00),
  (7002, 2024002, 1, 101, '2024-03-31',  178.50),
  (7003, 2000017, 1, 102, '2000-12-31',  118.41),
  (7004, 1999042, 1, 102, '1999-12-31',   95.20),
  (7005, 2024003, 1, 101, '2024-02-15', 1428.00),
  (7006, 2024501, 2, 201, '2024-01-31',  119.00),
  (7007, 2024004, 1, 108, '2024-01-31',  357.00);

-- Orders.
INSERT INTO tAuftrag (idAuftrag, flKanzlei, flMandant, flMitarbeiter, flMitarbLetzteAenderung, flRechnung,
                      dlAuftragArtNr, dcAuftragArt, dlAngelegenheit, dlAngelegenheitNr, dcAngelegenheit,
                      dcAngelegenheitErweitert, diMonat, dlJahr, dlObjektNr, diLfdNr, dwGebuehr,
                      diZustand, diAbrechArt, diBerechArt, ddAenderungAm) VALUES
  (5001, 1, 101, 11, 11,   7001, 100, 'Finanzbuchhaltung',        11, 1, 'Laufende Buchführung',        'Vorschuss Januar',          1, 2024, 1, 1,  300.00, 50, 7,  7, '2024-01-31 12:00:00'),
  (5002, 1, 101, 11, 11,   7002, 100, 'Finanzbuchhaltung',        12, 2, 'Umsatzsteuer-Voranmeldung',   'Vorschuss März',            3, 2024, 0, 1,  150.00, 50, 7, 17, '2024-03-31 12:00:00'),
  (5003, 1, 102, 14, 14,   7003, 100, 'Finanzbuchhaltung',        12, 2, 'Umsatzsteuer-Voranmeldung',   NULL,                       12, 2000, 0, 1,   99.50, 50, 7,  7, '2001-01-02 08:00:00'),
  (5004, 1, 102, 14, 14,   7004, 100, 'Finanzbuchhaltung',        12, 2, 'Umsatzsteuer-Voranmeldung',   NULL,                       12, 1999, 0, 1,   80.00, 50, 7,  7, '2000-01-03 08:00:00'),
  (5005, 1, 101, 11, 11,   7005, 300, 'Jahresabschluss',          31, 1, 'Jahresabschluss (Bilanz)',    'Bilanz 2023',               0, 2024, 0, 1, 1200.00, 50, 1,  1, '2024-02-15 12:00:00'),
  (5006, 1, 101, 11, 14,   NULL, 100, 'Finanzbuchhaltung',        11, 1, 'Laufende Buchführung',        'Mai',                       5, 2024, 0, 1,  250.00, 40, 1,  1, '2024-06-01 09:00:00'),
  (5007, 1, 101, 14, 14,   NULL, 100, 'Finanzbuchhaltung',        12, 2, 'Umsatzsteuer-Voranmeldung',   NULL,                        6, 2024, 0, 1,    0.00, 10, 1,  0, '2024-06-10 09:00:00'),
  (5008, 1, 102, 14, 14,   NULL, 400, 'Einkommensteuererklärung', 41, 1, 'Einkommensteuer',             'ESt 2023',                  0, 2024, 0, 1,  180.00, 60, 1,  1, '2024-07-01 09:00:00'),
  (5009, 1, 102, 14, NULL, NULL, 400, 'Einkommensteuererklärung', 41, 1, 'Einkommensteuer',             'ESt 2024',                  0, 2024, 0, 2,   75.00, 20, 9,  1, NULL),
  (5010, 1, 101, 11, 11,   NULL, 300, 'Jahresabschluss',          31, 1, 'Jahresabschluss (Bilanz)',    'Bilanz 1998',               0, 1999, 0, 1,  120.00, 20, 1,  1, '1999-12-01 09:00:00'),
  (5011, 1, 101, 11, 11,   NULL, 100, 'Finanzbuchhaltung',        11, 1, 'Laufende Buchführung',        'Februar',                   2, 2024, 1, 2,  120.00, 40, 1,  1, '2024-03-01 09:00:00'),
  (5012, 1, 103, 11, NULL, NULL, 100, 'Finanzbuchhaltung',        11, 1, 'Laufende Buchführung',        NULL,                        1, 2024, 1, 1,   90.00, 20, 1,  1, NULL),
  (5013, 1, 104, 11, NULL, NULL, 100, 'Finanzbuchhaltung',        11, 1, 'Laufende Buchführung',        NULL,                        1, 2024, 0, 1,   60.00, 20, 1,  1, NULL),
  (5014, 1, 105, 11, NULL, NULL, 100, 'Finanzbuchhaltung',        11, 1, 'Laufende Buchführung',        NULL,                        1, 2024, 0, 1,   45.00, 20, 1,  1, NULL),
  (5015, 1, 301, 11, 11,   NULL, 200, 'Lohnbuchhaltung',          21, 1, 'Lohn- und Gehaltsabrechnung', 'April',                     4, 2024, 0, 1,  210.00, 40, 1,  1, '2024-05-02 09:00:00'),
  (5016, 3, 301, 13, 13,   NULL, 100, 'Finanzbuchhaltung',        11, 1, 'Laufende Buchführung',        'April',                     4, 2024, 0, 1,  310.00, 40, 1,  1, '2024-05-02 09:00:00'),
  (5017, 1, 106, 11, 11,   NULL, 300, 'Jahresabschluss',          31, 1, 'Jahresabschluss (Bilanz)',    'Vorschuss ohne Rechnung',   0, 2024, 0, 1,  500.00, 50, 7,  7, '2024-08-01 09:00:00'),
  (5018, 2, 201, 12, 12,   7006, 100, 'Finanzbuchhaltung',        11, 1, 'Laufende Buchführung',        'Januar',                    1, 2024, 0, 1,  100.00, 50, 1,  1, '2024-01-31 12:00:00'),
  (5019, 1, 106, 11, NULL, NULL, 500, 'Rechtsberatung',           51, 1, 'Gutachten ''Übernahme''',     'Gutachten O''Connor',       7, 2000, 0, 1,    0.00, 20, 1,  1, NULL),
  (5020, 1, 108, 11, 11,   7007, 100, 'Finanzbuchhaltung',        11, 1, 'Laufende Buchführung',        'Vorschuss Januar',          1, 2024, 1, 1,  300.00, 50, 7,  7, '2024-01-31 12:00:00');

-- Work entries.
INSERT INTO tLeistung (idLeistung, flAuftrag, flLeMitarbeiter, ddDatum, dwStunden, dwKosten, dwSollUmsatz) VALUES
  (1, 5001, 11, '2024-01-15', 2.50, 100.00, 300.00),
  (2, 5006, 11, '2024-05-10', 1.50,  60.00, 150.00),
  (3, 5006, 14, '2024-05-20', 1.00,  40.00, 100.00),
  (4, 5010, 11, '1999-11-30', 3.00, 120.00, 240.00),
  (5, 5015, 11, '2024-04-30', 2.00,  80.00, 210.00);

-- Customers of the ledger and their direct-debit mandates.
INSERT INTO kunden_v4 (kd_id, ps_id_mandant, ps_id, kd_nr, kd_bezeichnung, kd_kurzname, kd_zhd, kd_sammelkonto,
                       kd_ustidnr, kd_kreditlimit, kd_strasse, kd_plz, kd_ort, kd_telefon, kd_email, kd_geaendert_am) VALUES
  (1, 1, 101,  10000, 'Bäckerei Größl GmbH',           'Größl',         'Frau Größl',      1400, 'DE123456789', 5000.00, 'Hauptstraße 5',   '70173', 'Stuttgart', '0711 4711',  'buero@groessl.example',   '2024-02-01 10:00:00'),
  (2, 1, 106,  10001, 'O''Connor Consulting',          'O''Connor',     'Mr. O''Connor',   1400, NULL,          NULL,    'Irische Gasse 4', '50667', 'Köln',      NULL,         'sean@oconnor.example',    '2023-05-05 10:00:00'),
  (3, 1, NULL, 10002, 'Müller & Töchter Handels GmbH', 'Müller & Töchter', NULL,          1400, 'DE987654321', 2500.00, 'Marktplatz 1',    '70173', 'Stuttgart', '0711 999',   NULL,                      NULL),
  (4, 3, 301,  20000, 'Müller-Lüdenscheidt AG',        'Lüdenscheidt',  'Herr Müller-Lüdenscheidt', 1400, 'DE111222333', NULL, 'Badewannenweg 1', '04103', 'Leipzig', NULL,    NULL,                      NULL),
  (5, 2, 201,  30000, 'Hafen-Kontor GmbH',             'Hafen-Kontor',  NULL,              1400, NULL,          NULL,    'Kaiserkai 1',     '20457', 'Hamburg',   NULL,         NULL,                      NULL);

INSERT INTO REt_BankkontoMandat (Bkm_Id, Ps_Id, kd_id, Ps_Id_Gueltig, Bkm_Referenz, Bkm_Ausstellungsdatum, Bkm_IBAN) VALUES
  (1, 1, 1, 1,    'MRF-2019-0001', '2019-05-01', 'DE89370400440532013000'),
  (2, 1, 2, NULL, 'MRF-2018-0007', '2018-02-01', 'IE29AIBK93115212345678'),
  (3, 1, 3, 1,    'MRF-2021-0002', '2021-09-15', 'DE02120300000000202051'),
  (4, 3, 4, 3,    'W-0001',        '2016-02-01', 'DE02500105170137075030'),
  (5, 2, 5, 2,    'OB-0001',       '2022-01-15', 'DE02200505501015871393');

-- Service agreements on standing orders and on orders.
INSERT INTO tServicevereinbarung (Id, flDA, flAuftrag, flKanzlei, Bezeichnung) VALUES
  (1, 1001, NULL, 1, 'Servicevereinbarung Buchführung Größl'),
  (2, 1003, NULL, 1, 'Servicevereinbarung USt Weißmüller (beendet)'),
  (3, 1009, NULL, 1, 'Servicevereinbarung Jahresabschluss O''Connor'),
  (4, NULL, 5002, 1, 'Servicevereinbarung Vorschuss März'),
  (5, NULL, 5006, 1, 'Servicevereinbarung Buchführung Mai'),
  (6, NULL, 5011, 1, 'Servicevereinbarung Februar (aus Dauerauftrag)'),
  (7, 1011, NULL, 3, 'Servicevereinbarung Weiß'),
  (8, NULL, 5018, 2, 'Servicevereinbarung Hafen-Kontor');

-- Suite settings, logins, scheduler heartbeat.
INSERT INTO tSystemParameter (Nr, Wert) VALUES
  (156, '2'),
  (159, '2');

-- PasswortHash is filled by scripts/db.sh seed from the demo password setting.
INSERT INTO tMitarbeiterLogin (Benutzer, PasswortHash, Mit_Id, Aktiv) VALUES
  ('demo',      NULL, 11, true),
  ('eoeztuerk', NULL, 14, false);

INSERT INTO tSchedulerStatus (Dienst, LetzterHerzschlag) VALUES
  ('KSDScheduler', now());

-- Identity counters continue after the explicit ids.
SELECT setval(pg_get_serial_sequence('dbo.person_v4', 'ps_id'), (SELECT max(Ps_Id) FROM Person_v4));
SELECT setval(pg_get_serial_sequence('dbo.akten', 'akt_id'), (SELECT max(Akt_Id) FROM Akten));
SELECT setval(pg_get_serial_sequence('dbo.auftragsart_v4', 'aufart_id'), (SELECT max(AufArt_Id) FROM AuftragsArt_v4));
SELECT setval(pg_get_serial_sequence('dbo.angelegenheit_v4', 'ang_id'), (SELECT max(Ang_Id) FROM Angelegenheit_v4));
SELECT setval(pg_get_serial_sequence('dbo.tdauerauftrag', 'idda'), (SELECT max(idDA) FROM tDauerAuftrag));
SELECT setval(pg_get_serial_sequence('dbo.tdauerauftragteil', 'iddat'), (SELECT max(idDAT) FROM tDauerAuftragTeil));
SELECT setval(pg_get_serial_sequence('dbo.tdauerauftragplanwerte', 'iddapw'), (SELECT max(idDAPW) FROM tDauerAuftragPlanWerte));
SELECT setval(pg_get_serial_sequence('dbo.trechnung', 'idrechnung'), (SELECT max(idRechnung) FROM tRechnung));
SELECT setval(pg_get_serial_sequence('dbo.tauftrag', 'idauftrag'), (SELECT max(idAuftrag) FROM tAuftrag));
SELECT setval(pg_get_serial_sequence('dbo.tleistung', 'idleistung'), (SELECT max(idLeistung) FROM tLeistung));
SELECT setval(pg_get_serial_sequence('dbo.kunden_v4', 'kd_id'), (SELECT max(kd_id) FROM kunden_v4));
SELECT setval(pg_get_serial_sequence('dbo.ret_bankkontomandat', 'bkm_id'), (SELECT max(Bkm_Id) FROM REt_BankkontoMandat));
SELECT setval(pg_get_serial_sequence('dbo.tservicevereinbarung', 'id'), (SELECT max(Id) FROM tServicevereinbarung));

COMMIT;

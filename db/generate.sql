-- Generator of larger data sets for benchmarks and load tests.
--
--   SELECT * FROM dbo.vk_generate(p_offices, p_clients_per_office, p_orders_per_office, p_standing_per_office);
--
-- adds p_offices new offices (ids above every existing person id), each with its employees, a partner,
-- its clients (with files), order-type responsibilities, standing orders (parts, plan values), orders
-- (invoices, work entries), service agreements, customers and mandates, and returns the new office ids.
-- Everything is inserted set-based; the mix of cases follows the fixed seed (db/README.md) and is
-- derived from the row number, so two runs with the same arguments on the same start data give the same
-- rows. The function runs as the database owner (scripts/db.sh psql). The explicit ids override the
-- identity columns (a T-SQL server's are GENERATED ALWAYS, seen from its PostgreSQL side), so the same
-- file serves a database of the T-SQL test engine with its schema in place of dbo (scripts/tds.sh).

SET client_min_messages = warning;
SET search_path = dbo, public;

CREATE OR REPLACE FUNCTION dbo.vk_generate(p_offices integer,
                                           p_clients_per_office integer,
                                           p_orders_per_office integer,
                                           p_standing_per_office integer)
RETURNS SETOF integer
LANGUAGE plpgsql
SET search_path = dbo, public
AS $fn$
DECLARE
    nc   constant integer := p_clients_per_office;
    nord constant integer := p_orders_per_office;
    ns   constant integer := p_standing_per_office;
    nemp constant integer := GREATEST(2, LEAST(50, p_clients_per_office / 2000 + 2));
    surnames  constant text[] := ARRAY['Müller', 'Schmidt', 'Schäfer', 'Weiß', 'Groß', 'O''Neill', 'Bäcker',
                                       'Köhler', 'D''Souza', 'Öztürk', 'Krüger', 'Hoffmann', 'Fuß', 'Brandt'];
    forenames constant text[] := ARRAY['Jürgen', 'Anna', 'Björn', 'Zoë', 'Seán', 'Käthe', 'Günter', 'Lena',
                                       'Jörg', 'Ute'];
    cities    constant text[] := ARRAY['München', 'Köln', 'Düsseldorf', 'Lübeck', 'Nürnberg', 'Würzburg',
                                       'Göttingen', 'Saarbrücken'];
    ang_id   integer[];
    ang_nr   integer[];
    ang_name text[];
    aa_id    integer[];
    aa_nr    integer[];
    aa_name  text[];
    nm       integer;
    v_off    integer;
    v_other  integer;
    v_prev   integer;
    v_partner integer;
    v_cbase  integer;
    v_nrbase integer;
    v_mnr    integer;
    v_dabase integer;
    v_abase  integer;
    v_rbase  integer;
    v_kdbase integer;
    o        integer;
    fk_drop  text[];
    fk_add   text[];
    stmt     text;
BEGIN
    IF p_offices < 1 OR nc < 1 OR nord < 0 OR ns < 0 THEN
        RAISE EXCEPTION 'vk_generate: mindestens eine Kanzlei und ein Mandant je Kanzlei';
    END IF;

    -- A catalogue of order types and matters when the database has none yet.
    IF NOT EXISTS (SELECT 1 FROM Angelegenheit_v4) THEN
        INSERT INTO AuftragsArt_v4 (AufArt_Nr, AufArt_Name)
        VALUES (100, 'Finanzbuchhaltung'), (200, 'Lohnbuchhaltung'), (300, 'Jahresabschluss')
        ON CONFLICT (AufArt_Nr) DO NOTHING;
        INSERT INTO Angelegenheit_v4 (AufArt_Id, Ang_Nr, Ang_Name)
        SELECT AufArt_Id, 1, AufArt_Name FROM AuftragsArt_v4;
    END IF;
    SELECT array_agg(g.Ang_Id ORDER BY g.Ang_Id), array_agg(g.Ang_Nr ORDER BY g.Ang_Id),
           array_agg(g.Ang_Name::text ORDER BY g.Ang_Id), array_agg(a.AufArt_Id ORDER BY g.Ang_Id),
           array_agg(a.AufArt_Nr ORDER BY g.Ang_Id), array_agg(a.AufArt_Name::text ORDER BY g.Ang_Id)
      INTO ang_id, ang_nr, ang_name, aa_id, aa_nr, aa_name
      FROM Angelegenheit_v4 g JOIN AuftragsArt_v4 a ON a.AufArt_Id = g.AufArt_Id;
    nm := array_length(ang_id, 1);

    -- Foreign keys are checked row by row, which costs more than the inserts themselves; they go for
    -- the load and come back at the end, where adding them checks every row once, set-based. A fault in
    -- the generated rows therefore still fails the call (and the whole transaction).
    SELECT array_agg(format('ALTER TABLE %s DROP CONSTRAINT %I', c.conrelid::regclass, c.conname)),
           array_agg(format('ALTER TABLE %s ADD CONSTRAINT %I %s', c.conrelid::regclass, c.conname,
                            pg_get_constraintdef(c.oid)))
      INTO fk_drop, fk_add
      FROM pg_constraint c
     WHERE c.contype = 'f' AND c.connamespace = 'dbo'::regnamespace;
    FOREACH stmt IN ARRAY COALESCE(fk_drop, '{}') LOOP
        EXECUTE stmt;
    END LOOP;

    FOR o IN 1 .. p_offices LOOP
        -- Persons: the office, its employees, a partner, then the clients, with ids in one block.
        SELECT COALESCE(max(Ps_Id), 0) + 1 INTO v_off FROM Person_v4;
        v_partner := v_off + nemp + 1;
        v_cbase := v_partner;                        -- client i has the id v_cbase + i
        v_other := COALESCE(v_prev, v_off);           -- never one of the seed's offices

        INSERT INTO Person_v4 (Ps_Id, Ps_Art, Ps_Nr, Ps_KurzName, Ps_Name, Ps_Strasse, Ps_PLZ, Ps_Ort, Ps_Von) OVERRIDING SYSTEM VALUE
        SELECT v_off, 1, COALESCE(max(Ps_Nr), 0) + 1,
               left('Kanzlei ' || surnames[1 + v_off % 14] || ' ' || v_off, 50),
               'Kanzlei ' || surnames[1 + v_off % 14] || ' & Partner ' || v_off,
               'Marktplatz ' || (1 + v_off % 20), lpad((10000 + v_off % 89999)::text, 5, '0'),
               cities[1 + v_off % 8], date '1990-01-01'
          FROM Person_v4 WHERE Ps_Art = 1;

        SELECT COALESCE(max(Ps_Nr), 0) INTO v_nrbase FROM Person_v4 WHERE Ps_Art = 2;
        INSERT INTO Person_v4 (Ps_Id, Ps_Art, Ps_Nr, Ps_KurzName, Ps_Name, Ps_Vorname, flZustKanzlei, Ps_Von) OVERRIDING SYSTEM VALUE
        SELECT v_off + e, 2, v_nrbase + e,
               upper(left(forenames[1 + e % 10], 1)) || left(surnames[1 + e % 14], 2) || e,
               surnames[1 + e % 14], forenames[1 + e % 10], v_off, date '2000-01-01' + e * 30
          FROM generate_series(1, nemp) e;

        INSERT INTO Person_v4 (Ps_Id, Ps_Art, Ps_Nr, Ps_KurzName, Ps_Name, Ps_Vorname, flZustKanzlei, Ps_Von) OVERRIDING SYSTEM VALUE
        SELECT v_partner, 3, COALESCE(max(Ps_Nr), 0) + 1, 'Partner ' || v_off, 'Dr. ' || surnames[1 + v_off % 14],
               forenames[1 + v_off % 10], v_off, date '1990-01-01'
          FROM Person_v4 WHERE Ps_Art = 3;

        -- Clients: every 20th with an end date; kinds 1 to 3 in turn.
        SELECT COALESCE(max(Ps_Nr), 0) INTO v_mnr FROM Person_v4 WHERE Ps_Art = 4;
        INSERT INTO Person_v4 (Ps_Id, Ps_Art, Ps_Nr, Ps_KurzName, Ps_Name, Ps_Vorname, Ps_Firma, Ps_ManTyp,
                               Ps_Geburtsdatum, Ps_Von, Ps_Bis, Ps_DebitorenNr, flZustKanzlei,
                               flZustMitarbeiter, flZustPartner, Ps_Strasse, Ps_PLZ, Ps_Ort) OVERRIDING SYSTEM VALUE
        SELECT v_cbase + i, 4, v_mnr + i,
               left(sn || ' ' || (v_mnr + i), 50),
               CASE WHEN mt = 3 THEN sn || ' GmbH' ELSE sn || ', ' || fn END,
               CASE WHEN mt = 3 THEN NULL ELSE fn END,
               CASE WHEN mt = 3 THEN sn || ' GmbH' WHEN mt = 2 THEN fn || ' ' || sn || ' e.K.' END,
               mt,
               CASE WHEN mt = 3 THEN NULL ELSE date '1940-01-01' + (i * 97) % 22000 END,
               date '1995-01-01' + (i * 37) % 10000,
               CASE WHEN i % 20 = 7 THEN date '2020-12-31' + (i % 5) * 365 END,
               v_mnr + i, v_off,
               v_off + 1 + i % nemp,
               CASE WHEN i % 5 = 0 THEN v_partner END,
               'Hauptstraße ' || (1 + i % 200), lpad((10000 + (i * 7) % 89999)::text, 5, '0'),
               cities[1 + i % 8]
          FROM (SELECT i, surnames[1 + i % 14] AS sn, forenames[1 + (i / 14) % 10] AS fn, 1 + i % 3 AS mt
                  FROM generate_series(1, nc) i) c;

        -- Files: every 33rd client has none, every 10th has two (every 20th of those with the older one
        -- in the recycle bin), every 25th has all its files in the recycle bin.
        INSERT INTO Akten (Ps_Id, Akt_Nr, Akt_Jahr, Akt_Bezeichnung, Akt_Papierkorb)
        SELECT v_cbase + i, n, 2000 + (i + n) % 25,
               CASE WHEN n = 1 THEN 'Dauerakte' ELSE 'Akte ' || n END,
               CASE WHEN i % 25 = 3 THEN 1 WHEN i % 20 = 14 AND n = 1 THEN 1 ELSE 0 END
          FROM generate_series(1, nc) i
          CROSS JOIN LATERAL generate_series(1, CASE WHEN i % 10 = 4 THEN 2 ELSE 1 END) n
         WHERE i % 33 <> 5;

        -- Responsibilities per client and order type: the types of two matters; every 50th row lies with
        -- the office generated before this one in the same call (none for the first).
        INSERT INTO tManAufartKanzMit (flMan, flAufArt, flkanz, flMit)
        SELECT DISTINCT ON (v_cbase + i, aa_id[1 + (i * s) % nm])
               v_cbase + i, aa_id[1 + (i * s) % nm],
               CASE WHEN (i + s) % 50 = 0 THEN v_other ELSE v_off END,
               v_off + 1 + i % nemp
          FROM generate_series(1, nc) i CROSS JOIN (VALUES (7), (3)) AS t(s);

        -- Standing orders: standing order j belongs to client ((j - 1) mod nc) + 1 with the running
        -- number (j - 1) / nc + 1, so (client, matter, number) stays unique. Every 7th has ended.
        SELECT COALESCE(max(idDA), 0) INTO v_dabase FROM tDauerAuftrag;
        INSERT INTO tDauerAuftrag (idDA, flKanz, flMan, flAng, diLfdNr, ddtStart, ddtStop, diPerArt, flMitId,
                                   ddtLetzteAenderungAm, flIdLetzteAenderungVon) OVERRIDING SYSTEM VALUE
        SELECT v_dabase + j, v_off, v_cbase + 1 + (j - 1) % nc, ang_id[1 + (j * 7) % nm], (j - 1) / nc + 1,
               timestamp '2015-01-01' + ((j * 13) % 3000) * interval '1 day',
               CASE WHEN j % 7 = 3 THEN timestamp '2015-01-01' + ((j * 13) % 3000 + 365 * (1 + j % 5)) * interval '1 day' END,
               (ARRAY[1, 3, 12])[1 + j % 3],
               v_off + 1 + j % nemp,
               CASE WHEN j % 3 = 0 THEN timestamp '2024-01-01 08:00' + (j % 500) * interval '1 hour' END,
               CASE WHEN j % 3 = 0 THEN v_off + 1 + (j + 1) % nemp END
          FROM generate_series(1, ns) j;

        -- Parts by j mod 10: 0-2 one advance flat fee (7), 3 two of kind 7, 4 kinds 7 and 1, 5 kind 9,
        -- 6-8 kind 1, 9 kind 2.
        INSERT INTO tDauerAuftragTeil (flDA, diTeilNr, diAbrechArt, dwGebuehr, dwPauschalauslage)
        SELECT v_dabase + j, n,
               CASE WHEN j % 10 <= 3 THEN 7 WHEN j % 10 = 4 THEN (ARRAY[7, 1])[n] WHEN j % 10 = 5 THEN 9
                    WHEN j % 10 = 9 THEN 2 ELSE 1 END,
               ((j * 31 + n) % 2000) + 50, CASE WHEN j % 10 <= 4 THEN (j % 40) ELSE 0 END
          FROM generate_series(1, ns) j
          CROSS JOIN LATERAL generate_series(1, CASE WHEN j % 10 IN (3, 4) THEN 2 ELSE 1 END) n;

        -- Plan values for three standing orders in four, one or two months each.
        INSERT INTO tDauerAuftragPlanWerte (flDAT, diPlanJahr, diPlanMonat, dwPlanGebuehr, dwPlanStunden)
        SELECT t.idDAT, 2025, m, t.dwGebuehr, 1 + t.idDAT % 8
          FROM tDauerAuftragTeil t
          CROSS JOIN LATERAL generate_series(1, 1 + t.flDA % 2) m
         WHERE t.flDA > v_dabase AND t.flDA <= v_dabase + ns AND t.flDA % 4 <> 0;

        -- Orders. Every 5th order comes from a standing order (same matter, client and object number);
        -- years 1998 to 2025; state by (k * 11) mod 20: 0-5 invoiced (50), 6-7 never invoiced (60),
        -- 8-11 released (40), 12-15 in work (20), 16-19 open (10); diBerechArt by k mod 10: 0 none,
        -- 1-2 advance (7), 3 advance (17), else 1; every 17th order has settlement kind 9.
        SELECT COALESCE(max(idAuftrag), 0) INTO v_abase FROM tAuftrag;
        SELECT COALESCE(max(idRechnung), 0) INTO v_rbase FROM tRechnung;

        INSERT INTO tRechnung (idRechnung, dlRechnungNr, flReKanzlei, flReMandant, ddRechnungsDatum, dwBetrag) OVERRIDING SYSTEM VALUE
        SELECT v_rbase + k, 1000000 + k, v_off,
               CASE WHEN ns > 0 AND k % 5 = 0 THEN v_cbase + 1 + ((k / 5 - 1) % ns) % nc
                    ELSE v_cbase + 1 + (k - 1) % nc END,
               make_date(1998 + (k * 11 + k / 20) % 28, 1 + k % 12, 28),
               round(((k * 37) % 100000) / 100.0 * 1.19, 2)
          FROM generate_series(1, nord) k
         WHERE (k * 11) % 20 <= 5;

        INSERT INTO tAuftrag (idAuftrag, flKanzlei, flMandant, flMitarbeiter, flMitarbLetzteAenderung, flRechnung,
                              dlAuftragArtNr, dcAuftragArt, dlAngelegenheit, dlAngelegenheitNr, dcAngelegenheit,
                              dcAngelegenheitErweitert, diMonat, dlJahr, dlObjektNr, diLfdNr, dwGebuehr,
                              diZustand, diAbrechArt, diBerechArt, ddAenderungAm) OVERRIDING SYSTEM VALUE
        SELECT v_abase + k, v_off, v_cbase + ci, v_off + 1 + k % nemp,
               CASE WHEN k % 4 <> 0 THEN v_off + 1 + (k + 1) % nemp END,
               CASE WHEN st <= 5 THEN v_rbase + k END,
               aa_nr[mi], aa_name[mi], ang_id[mi], ang_nr[mi], ang_name[mi],
               CASE WHEN k % 3 = 0 THEN 'Monat ' || (k % 13) END,
               k % 13, 1998 + (k * 11 + k / 20) % 28, obj, 1,
               CASE WHEN ba = 0 THEN 0 ELSE ((k * 37) % 100000) / 100.0 END,
               CASE WHEN st <= 5 THEN 50 WHEN st <= 7 THEN 60 WHEN st <= 11 THEN 40 WHEN st <= 15 THEN 20 ELSE 10 END,
               CASE WHEN k % 17 = 0 THEN 9 WHEN ba % 10 = 7 THEN 7 ELSE 1 END,
               ba,
               timestamp '2024-01-01 08:00' + (k % 10000) * interval '1 minute'
          FROM (SELECT k, (k * 11) % 20 AS st,
                       CASE k % 10 WHEN 0 THEN 0 WHEN 1 THEN 7 WHEN 2 THEN 7 WHEN 3 THEN 17 ELSE 1 END AS ba,
                       CASE WHEN ns > 0 AND k % 5 = 0 THEN 1 + ((k / 5 - 1) % ns) % nc ELSE 1 + (k - 1) % nc END AS ci,
                       CASE WHEN ns > 0 AND k % 5 = 0 THEN 1 + (((k / 5 - 1) % ns + 1) * 7) % nm ELSE 1 + (k * 3) % nm END AS mi,
                       CASE WHEN ns > 0 AND k % 5 = 0 THEN ((k / 5 - 1) % ns) / nc + 1 ELSE 0 END AS obj
                  FROM generate_series(1, nord) k) g;

        -- Work entries on every 4th order.
        INSERT INTO tLeistung (flAuftrag, flLeMitarbeiter, ddDatum, dwStunden, dwKosten, dwSollUmsatz)
        SELECT v_abase + k, v_off + 1 + k % nemp, make_date(1998 + (k * 11 + k / 20) % 28, 1 + k % 12, 1 + k % 28),
               (k % 16) / 2.0 + 0.5, ((k % 16) / 2.0 + 0.5) * 40, ((k % 16) / 2.0 + 0.5) * 95
          FROM generate_series(4, nord, 4) k;

        -- Service agreements on every 10th standing order and every 20th order.
        INSERT INTO tServicevereinbarung (flDA, flAuftrag, flKanzlei, Bezeichnung)
        SELECT v_dabase + j, NULL, v_off, 'Servicevereinbarung Dauerauftrag ' || (v_dabase + j)
          FROM generate_series(1, ns) j WHERE j % 10 = 1;
        INSERT INTO tServicevereinbarung (flDA, flAuftrag, flKanzlei, Bezeichnung)
        SELECT NULL, v_abase + k, v_off, 'Servicevereinbarung Auftrag ' || (v_abase + k)
          FROM generate_series(1, nord) k WHERE k % 20 = 1;

        -- Customers for every 10th client, half of them with a mandate (every 5th mandate no longer valid).
        SELECT COALESCE(max(kd_id), 0) INTO v_kdbase FROM kunden_v4;
        INSERT INTO kunden_v4 (kd_id, ps_id_mandant, ps_id, kd_nr, kd_bezeichnung, kd_kurzname, kd_zhd, kd_sammelkonto,
                               kd_ustidnr, kd_kreditlimit, kd_strasse, kd_plz, kd_ort, kd_geaendert_am) OVERRIDING SYSTEM VALUE
        SELECT v_kdbase + i / 10, v_off, p.Ps_Id, 10000 + i / 10, p.Ps_Name, left(p.Ps_KurzName, 50),
               CASE WHEN p.Ps_Vorname IS NOT NULL THEN p.Ps_Vorname || ' ' || split_part(p.Ps_Name::text COLLATE "C", ',', 1) END,
               1400, CASE WHEN i % 20 = 0 THEN 'DE' || lpad((100000000 + i)::text, 9, '0') END,
               CASE WHEN i % 30 = 0 THEN 5000 END, p.Ps_Strasse, p.Ps_PLZ, p.Ps_Ort,
               timestamp '2023-01-01' + (i % 700) * interval '1 day'
          FROM generate_series(10, nc, 10) i JOIN Person_v4 p ON p.Ps_Id = v_cbase + i;

        INSERT INTO REt_BankkontoMandat (Ps_Id, kd_id, Ps_Id_Gueltig, Bkm_Referenz, Bkm_Ausstellungsdatum, Bkm_IBAN)
        SELECT v_off, v_kdbase + i / 10, CASE WHEN i % 50 <> 0 THEN v_off END,
               'MRF-' || v_off || '-' || i, date '2015-01-01' + i % 3000,
               'DE' || lpad((i % 97)::text, 2, '0') || lpad((1000000000 + i)::text, 18, '0')
          FROM generate_series(20, nc, 20) i;

        v_prev := v_off;
        RETURN NEXT v_off;
    END LOOP;

    FOREACH stmt IN ARRAY COALESCE(fk_add, '{}') LOOP
        EXECUTE stmt;
    END LOOP;

    -- Identity counters continue after the explicit ids.
    PERFORM setval(pg_get_serial_sequence('dbo.person_v4', 'ps_id'), (SELECT max(Ps_Id) FROM Person_v4));
    PERFORM setval(pg_get_serial_sequence('dbo.tdauerauftrag', 'idda'), GREATEST(1, (SELECT max(idDA) FROM tDauerAuftrag)));
    PERFORM setval(pg_get_serial_sequence('dbo.tauftrag', 'idauftrag'), GREATEST(1, (SELECT max(idAuftrag) FROM tAuftrag)));
    PERFORM setval(pg_get_serial_sequence('dbo.trechnung', 'idrechnung'), GREATEST(1, (SELECT max(idRechnung) FROM tRechnung)));
    PERFORM setval(pg_get_serial_sequence('dbo.kunden_v4', 'kd_id'), GREATEST(1, (SELECT max(kd_id) FROM kunden_v4)));

    ANALYZE Person_v4, Akten, tManAufartKanzMit, tDauerAuftrag, tDauerAuftragTeil, tDauerAuftragPlanWerte,
            tRechnung, tAuftrag, tLeistung, tServicevereinbarung, kunden_v4, REt_BankkontoMandat;
    RETURN;
END;
$fn$;

-- Only the owner loads data; the program's login has no business here.
REVOKE ALL ON FUNCTION dbo.vk_generate(integer, integer, integer, integer) FROM PUBLIC;

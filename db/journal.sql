-- The run journal of the changeover (PostgreSQL; db/sqlserver/journal.sql is the same for SQL Server).
--
-- tUmstellungLauf   one row per run: a changeover (Art U), the completion of an interrupted one (F)
--                   or an undo (R, BezugLaufId names the run undone); who, where, when, what was
--                   chosen, the state and how far the synchronisation came.
-- tUmstellungZeile  one row per row that a run's UPDATE changed: the step (the run's n-th UPDATE),
--                   the table, the key (two columns for tManAufartKanzMit), and the changed
--                   column's value before and after. Written in the same transaction as the
--                   UPDATE, so after a crash at any moment it holds exactly what moved.
-- tUmstellungId     the keys that a step collected for the synchronisation (client numbers M,
--                   standing-order ids D, order ids A) as a comma-separated list, written in the
--                   same transaction as the step's UPDATE.
-- tUmstellungPruefung one row per check after a run ("Nachprüfung"): when, by whom, the result and
--                   the number of deviations; the runs list shows the newest.
-- tUmstellungSchritt one row per UPDATE a run sent: its category and part, whether it went through
--                   (written in the step's transaction) or failed (written after its rollback); an
--                   UPDATE without a row never ran. From it a run that died or had failed steps is
--                   finished or repeated with exactly what is missing.
--
-- The script can run again on a database that has an older journal: what exists stays as it is,
-- what is missing is added. A run journalled before tUmstellungSchritt existed gets one row with
-- step 0 and result 0: what its steps did is not known, so it is only ever synchronised.
--
-- The tables hold no foreign keys to the suite's tables: a journal row must outlive the row it
-- describes (a deleted order is reported, not lost), and a million inserted rows must not pay a
-- key lookup each.

SET client_min_messages = warning;
SET search_path = dbo, public;

CREATE TABLE IF NOT EXISTS tUmstellungLauf (
    LaufId             integer      PRIMARY KEY,
    Art                char(1)      NOT NULL CHECK (Art IN ('U', 'F', 'R')),
    BezugLaufId        integer      REFERENCES tUmstellungLauf,
    Beginn             timestamptz  NOT NULL,
    Ende               timestamptz,
    Benutzer           varchar(50)  NOT NULL,
    MitId              integer      NOT NULL,
    Rechner            varchar(255) NOT NULL,
    KanzleiVon         integer      NOT NULL,
    KanzleiVonText     varchar(255) NOT NULL,
    KanzleiAuf         integer      NOT NULL,
    KanzleiAufText     varchar(255) NOT NULL,
    Auswahl            text         NOT NULL,  -- the client ids as the run used them, empty = all
    Kategorien         varchar(20)  NOT NULL,  -- the ticked categories, e.g. 0,1,5
    Optionen           varchar(100) NOT NULL,  -- recycle bin, end date and the four option boxes
    Jahr               integer,                -- the year picker's value, NULL = none
    Zustand            smallint     NOT NULL,  -- 1 läuft, 2 abgeschlossen, 3 abgebrochen, 4 rückgängig gemacht
    SyncStand          smallint     NOT NULL DEFAULT 0, -- 0 nichts, 1 Portal, 2 Portal und Servicevereinbarungen
    SchritteFertig     smallint     NOT NULL DEFAULT 0, -- 1 once every ticked step was sent (before the synchronisation)
    RueckgaengigAb     integer,                -- undo: the lowest step already set back
    RueckgaengigGemeldet integer,              -- undo: the lowest step whose rows left alone are all in the protocol
    AnzahlMandanten    integer      NOT NULL DEFAULT 0,  -- rows moved: Person_v4
    AnzahlDauerauftraege integer      NOT NULL DEFAULT 0, -- tDauerAuftrag
    AnzahlAuftraege    integer      NOT NULL DEFAULT 0,  -- tAuftrag
    Protokoll          varchar(255) NOT NULL   -- the protocol file of the run
);

CREATE TABLE IF NOT EXISTS tUmstellungZeile (
    LaufId             integer      NOT NULL,
    Schritt            smallint     NOT NULL,
    Tabelle            varchar(40)  NOT NULL,
    Schluessel         integer      NOT NULL,
    Schluessel2        integer,
    Vorher             integer,
    Nachher            integer
);
CREATE INDEX IF NOT EXISTS ix_tumstellungzeile ON tUmstellungZeile (LaufId, Schritt, Schluessel);

CREATE TABLE IF NOT EXISTS tUmstellungId (
    LaufId             integer      NOT NULL,
    Schritt            smallint     NOT NULL,
    Art                char(1)      NOT NULL CHECK (Art IN ('M', 'D', 'A')),
    Anzahl             integer      NOT NULL,
    Werte              text         NOT NULL,
    PRIMARY KEY (LaufId, Schritt, Art)
);

DO $$
BEGIN
    IF to_regclass('dbo.tumstellungschritt') IS NULL THEN
        CREATE TABLE dbo.tUmstellungSchritt (
            LaufId             integer      NOT NULL,
            Schritt            smallint     NOT NULL,  -- the run's n-th UPDATE (0: the mark of an older run)
            Kategorie          smallint     NOT NULL,  -- 0 to 6 (-1: the mark of an older run)
            Teil               smallint     NOT NULL,  -- 1; 2 for the mandates' statement of category 6
            Ergebnis           smallint     NOT NULL,  -- 1 durchgeführt, 2 fehlgeschlagen (0: not known)
            Anzahl             integer      NOT NULL,  -- rows changed
            Meldung            varchar(500) NOT NULL,  -- the failure, empty when it went through
            PRIMARY KEY (LaufId, Schritt)
        );
        INSERT INTO dbo.tUmstellungSchritt (LaufId, Schritt, Kategorie, Teil, Ergebnis, Anzahl, Meldung)
        SELECT LaufId, 0, -1, 0, 0, 0, '' FROM dbo.tUmstellungLauf WHERE Art = 'U';
    END IF;
END $$;

-- The checks after a run ("Nachprüfung"); added by a later version of this script. Nr counts the
-- checks of one run.
CREATE TABLE IF NOT EXISTS tUmstellungPruefung (
    LaufId             integer      NOT NULL,
    Nr                 integer      NOT NULL,
    Zeitpunkt          timestamptz  NOT NULL,
    Benutzer           varchar(50)  NOT NULL,
    Ergebnis           smallint     NOT NULL,  -- 0 in Ordnung, 1 Abweichungen
    Abweichungen       integer      NOT NULL,
    PRIMARY KEY (LaufId, Nr)
);

-- The run journal of the changeover, for the suite's SQL Server database (T-SQL). Run it once in
-- the suite database as a database owner, with the other scripts of this folder:
--   sqlcmd -S server -d Kanzlei -i db/sqlserver/schema.sql -i db/sqlserver/journal.sql \
--          -i db/sqlserver/login.sql -i db/sqlserver/grants.sql
-- (grants.sql gives the program's login its rights on these tables). What the tables hold:
-- db/journal.sql (the same for PostgreSQL) and docs/journal.md. The script can run again on a
-- database with an older journal: what exists stays, what is missing is added.

SET ANSI_NULLS ON;
SET QUOTED_IDENTIFIER ON;
GO

IF OBJECT_ID(N'dbo.tUmstellungLauf', N'U') IS NULL
CREATE TABLE dbo.tUmstellungLauf (
    LaufId             int            NOT NULL PRIMARY KEY,
    Art                char(1)        NOT NULL CHECK (Art IN ('U', 'F', 'R')),
    BezugLaufId        int            NULL REFERENCES dbo.tUmstellungLauf (LaufId),
    Beginn             datetime2(3)   NOT NULL,
    Ende               datetime2(3)   NULL,
    Benutzer           nvarchar(50)   NOT NULL,
    MitId              int            NOT NULL,
    Rechner            nvarchar(255)  NOT NULL,
    KanzleiVon         int            NOT NULL,
    KanzleiVonText     nvarchar(255)  NOT NULL,
    KanzleiAuf         int            NOT NULL,
    KanzleiAufText     nvarchar(255)  NOT NULL,
    Auswahl            nvarchar(max)  NOT NULL,
    Kategorien         varchar(20)    NOT NULL,
    Optionen           varchar(100)   NOT NULL,
    Jahr               int            NULL,
    Zustand            smallint       NOT NULL,
    SyncStand          smallint       NOT NULL DEFAULT 0,
    SchritteFertig     smallint       NOT NULL DEFAULT 0, -- 1 once every ticked step was sent (before the synchronisation)
    RueckgaengigAb     int            NULL,
    RueckgaengigGemeldet int          NULL, -- undo: the lowest step whose rows left alone are all in the protocol
    AnzahlMandanten    int            NOT NULL DEFAULT 0,  -- rows moved: Person_v4
    AnzahlDauerauftraege int            NOT NULL DEFAULT 0, -- tDauerAuftrag
    AnzahlAuftraege    int            NOT NULL DEFAULT 0,  -- tAuftrag
    Protokoll          nvarchar(255)  NOT NULL
);
GO

-- A journal made before this column.
IF COL_LENGTH(N'dbo.tUmstellungLauf', N'RueckgaengigGemeldet') IS NULL
    ALTER TABLE dbo.tUmstellungLauf ADD RueckgaengigGemeldet int NULL;
GO

IF OBJECT_ID(N'dbo.tUmstellungZeile', N'U') IS NULL
BEGIN
    CREATE TABLE dbo.tUmstellungZeile (
        LaufId             int            NOT NULL,
        Schritt            smallint       NOT NULL,
        Tabelle            varchar(40)    NOT NULL,
        Schluessel         int            NOT NULL,
        Schluessel2        int            NULL,
        Vorher             int            NULL,
        Nachher            int            NULL
    );
    CREATE CLUSTERED INDEX ix_tUmstellungZeile ON dbo.tUmstellungZeile (LaufId, Schritt, Schluessel);
END;
GO

IF OBJECT_ID(N'dbo.tUmstellungId', N'U') IS NULL
CREATE TABLE dbo.tUmstellungId (
    LaufId             int            NOT NULL,
    Schritt            smallint       NOT NULL,
    Art                char(1)        NOT NULL CHECK (Art IN ('M', 'D', 'A')),
    Anzahl             int            NOT NULL,
    Werte              varchar(max)   NOT NULL,
    PRIMARY KEY (LaufId, Schritt, Art)
);
GO

-- One row per UPDATE a run sent (went through or failed); added by a later version of this script.
-- Runs journalled before it get one row with step 0 and result 0: what their steps did is not
-- known, so they are only ever synchronised.
IF OBJECT_ID(N'dbo.tUmstellungSchritt', N'U') IS NULL
BEGIN
    CREATE TABLE dbo.tUmstellungSchritt (
        LaufId             int            NOT NULL,
        Schritt            smallint       NOT NULL,
        Kategorie          smallint       NOT NULL,
        Teil               smallint       NOT NULL,
        Ergebnis           smallint       NOT NULL,
        Anzahl             int            NOT NULL,
        Meldung            nvarchar(500)  NOT NULL,
        PRIMARY KEY (LaufId, Schritt)
    );
    INSERT INTO dbo.tUmstellungSchritt (LaufId, Schritt, Kategorie, Teil, Ergebnis, Anzahl, Meldung)
    SELECT LaufId, 0, -1, 0, 0, 0, N'' FROM dbo.tUmstellungLauf WHERE Art = 'U';
END;
GO

-- The checks after a run ("Nachprüfung"); added by a later version of this script. Nr counts the
-- checks of one run.
IF OBJECT_ID(N'dbo.tUmstellungPruefung', N'U') IS NULL
CREATE TABLE dbo.tUmstellungPruefung (
    LaufId             int            NOT NULL,
    Nr                 int            NOT NULL,
    Zeitpunkt          datetime2(3)   NOT NULL,
    Benutzer           nvarchar(50)   NOT NULL,
    Ergebnis           smallint       NOT NULL, -- 0 in Ordnung, 1 Abweichungen
    Abweichungen       int            NOT NULL,
    PRIMARY KEY (LaufId, Nr)
);
GO

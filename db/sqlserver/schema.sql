-- The program's own tables in a suite database on SQL Server (T-SQL), the counterpart of the
-- tables of db/schema.sql that the program's components need beyond the suite's: system
-- parameters, employee logins, the online portal's outbox and scheduler heartbeat, service
-- agreements. A table that the suite already has is left as it is. Run as a database owner:
--   sqlcmd -S server -d Kanzlei -i db/sqlserver/schema.sql -i db/sqlserver/journal.sql \
--          -i db/sqlserver/login.sql -i db/sqlserver/grants.sql
-- The run journal of the changeover has its own script, journal.sql.
SET NOCOUNT ON;
SET XACT_ABORT ON;
GO
IF SCHEMA_ID(N'dbo') IS NULL EXEC(N'CREATE SCHEMA dbo');
GO
IF OBJECT_ID(N'dbo.tSystemParameter', N'U') IS NULL
CREATE TABLE dbo.tSystemParameter (
    Nr                 int           NOT NULL PRIMARY KEY,
    Wert               nvarchar(255) NULL
);
GO
-- PasswortHash: the verifier of the login check ("$vk-hmac-sha256$argon2id$…", db/login.sql);
-- NULL = no password set, login impossible.
IF OBJECT_ID(N'dbo.tMitarbeiterLogin', N'U') IS NULL
CREATE TABLE dbo.tMitarbeiterLogin (
    Benutzer           nvarchar(50)  COLLATE Latin1_General_CS_AS NOT NULL PRIMARY KEY,
    PasswortHash       varchar(255)  NULL,
    Mit_Id             int           NOT NULL,
    Aktiv              bit           NOT NULL DEFAULT 1
);
GO
IF OBJECT_ID(N'dbo.tPortalAusgang', N'U') IS NULL
BEGIN
    CREATE TABLE dbo.tPortalAusgang (
        Id                 bigint IDENTITY(1, 1) NOT NULL PRIMARY KEY,
        Erstellt           datetimeoffset NOT NULL DEFAULT SYSDATETIMEOFFSET(),
        Stapel             uniqueidentifier NOT NULL,
        Ps_Nr              int NOT NULL
    );
    CREATE INDEX ix_tportalausgang_stapel ON dbo.tPortalAusgang (Stapel);
END
GO
IF OBJECT_ID(N'dbo.tSchedulerStatus', N'U') IS NULL
CREATE TABLE dbo.tSchedulerStatus (
    Dienst             nvarchar(50)   NOT NULL PRIMARY KEY,
    LetzterHerzschlag  datetimeoffset NOT NULL
);
GO
IF OBJECT_ID(N'dbo.tServicevereinbarung', N'U') IS NULL
BEGIN
    CREATE TABLE dbo.tServicevereinbarung (
        Id                 int IDENTITY(1, 1) NOT NULL PRIMARY KEY,
        flDA               int NULL REFERENCES dbo.tDauerAuftrag (idDA),
        flAuftrag          int NULL REFERENCES dbo.tAuftrag (idAuftrag),
        flKanzlei          int NOT NULL REFERENCES dbo.Person_v4 (Ps_Id),
        Bezeichnung        nvarchar(100) NULL,
        CHECK ((flDA IS NULL AND flAuftrag IS NOT NULL) OR (flDA IS NOT NULL AND flAuftrag IS NULL))
    );
    CREATE INDEX ix_tservicevereinbarung_flda ON dbo.tServicevereinbarung (flDA);
    CREATE INDEX ix_tservicevereinbarung_flauftrag ON dbo.tServicevereinbarung (flAuftrag);
END
GO
-- The login check's secret and failure counts (db/sqlserver/login.sql).
IF OBJECT_ID(N'dbo.tLoginGeheimnis', N'U') IS NULL
BEGIN
    CREATE TABLE dbo.tLoginGeheimnis (Geheimnis varchar(64) NOT NULL);
    -- 64 hex digits from two random identifiers (244 random bits).
    INSERT INTO dbo.tLoginGeheimnis (Geheimnis)
    SELECT LOWER(REPLACE(CONVERT(varchar(36), NEWID()), '-', '') + REPLACE(CONVERT(varchar(36), NEWID()), '-', ''));
END
GO
IF OBJECT_ID(N'dbo.tLoginFehlversuch', N'U') IS NULL
CREATE TABLE dbo.tLoginFehlversuch (
    Benutzer           nvarchar(50)   COLLATE Latin1_General_CS_AS NOT NULL PRIMARY KEY,
    Anzahl             int            NOT NULL,
    Letzter            datetimeoffset NOT NULL,
    GesperrtBis        datetimeoffset NULL -- no attempt for the name is checked before this time
);
GO
IF COL_LENGTH(N'dbo.tLoginFehlversuch', N'GesperrtBis') IS NULL
    ALTER TABLE dbo.tLoginFehlversuch ADD GesperrtBis datetimeoffset NULL;
GO
-- The open challenges of the login check, each bound to its session by a random token in the
-- session context (db/sqlserver/login.sql).
IF OBJECT_ID(N'dbo.tLoginChallenge', N'U') IS NULL
CREATE TABLE dbo.tLoginChallenge (
    Sitzung            binary(16)     NOT NULL PRIMARY KEY,
    Benutzer           nvarchar(50)   COLLATE Latin1_General_CS_AS NOT NULL,
    Challenge          binary(32)     NOT NULL,
    Erstellt           datetimeoffset NOT NULL
);
GO

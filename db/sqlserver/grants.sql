-- Rights of the program's database user on SQL Server (T-SQL), the counterpart of db/grants.sql.
-- Replace vemo_app by the user (or role) that the offices' settings name in key Benutzer.
SET NOCOUNT ON;
GO
IF DATABASE_PRINCIPAL_ID(N'vemo_app') IS NULL
    RAISERROR (N'Den Datenbankbenutzer vemo_app gibt es nicht: legen Sie ihn an oder ersetzen Sie den Namen.', 16, 1);
GO
-- Reading: the suite's tables and views that the previews and id queries name, and our own ...
GRANT SELECT ON SCHEMA::dbo TO vemo_app;
-- ... except the employee logins and the login check's own tables: the verifiers are checked only
-- through the two procedures.
DENY SELECT, INSERT, UPDATE, DELETE ON dbo.tMitarbeiterLogin TO vemo_app;
DENY SELECT, INSERT, UPDATE, DELETE ON dbo.tLoginGeheimnis TO vemo_app;
DENY SELECT, INSERT, UPDATE, DELETE ON dbo.tLoginFehlversuch TO vemo_app;
DENY SELECT, INSERT, UPDATE, DELETE ON dbo.tLoginChallenge TO vemo_app;
GRANT EXECUTE ON dbo.vk_login_challenge TO vemo_app;
GRANT EXECUTE ON dbo.vk_login_pruefen TO vemo_app;
-- The tables that the changeover and the service-agreement synchronisation change.
GRANT UPDATE ON dbo.Person_v4 TO vemo_app;
GRANT UPDATE ON dbo.tManAufartKanzMit TO vemo_app;
GRANT UPDATE ON dbo.tDauerAuftrag TO vemo_app;
GRANT UPDATE ON dbo.tAuftrag TO vemo_app;
GRANT UPDATE ON dbo.kunden_v4 TO vemo_app;
GRANT UPDATE ON dbo.REt_BankkontoMandat TO vemo_app;
GRANT UPDATE ON dbo.tServicevereinbarung TO vemo_app;
-- The online portal's outbox and the scheduler heartbeat.
GRANT INSERT ON dbo.tPortalAusgang TO vemo_app;
GRANT UPDATE ON dbo.tSchedulerStatus TO vemo_app;
-- The run journal (journal.sql): written by the program, never deleted by it. The run lock
-- (sp_getapplock with the session as owner) needs no right beyond the login to the database.
GRANT SELECT, INSERT, UPDATE ON dbo.tUmstellungLauf TO vemo_app;
GRANT SELECT, INSERT ON dbo.tUmstellungZeile TO vemo_app;
GRANT SELECT, INSERT ON dbo.tUmstellungId TO vemo_app;
GRANT SELECT, INSERT ON dbo.tUmstellungSchritt TO vemo_app;
GRANT SELECT, INSERT ON dbo.tUmstellungPruefung TO vemo_app;
GO

-- Rights of the program's database user on SQL Server (T-SQL), the counterpart of db/grants.sql.
-- Replace vemo_app by the user (or role) that the offices' settings name in key Benutzer.
SET NOCOUNT ON;
GO
IF DATABASE_PRINCIPAL_ID(N'vemo_app') IS NULL
    RAISERROR (N'Den Datenbankbenutzer vemo_app gibt es nicht: legen Sie ihn an oder ersetzen Sie den Namen.', 16, 1);
GO
-- Reading: the suite's tables and views that the previews and id queries name, and our own; named
-- one by one rather than the whole schema, so that the employee logins and the login check's own
-- tables stay unreadable without a DENY (the verifiers are checked only through the two
-- procedures). A right on the schema or a DENY from an earlier version of this script goes.
REVOKE SELECT ON SCHEMA::dbo FROM vemo_app;
REVOKE SELECT, INSERT, UPDATE, DELETE ON dbo.tMitarbeiterLogin FROM vemo_app;
REVOKE SELECT, INSERT, UPDATE, DELETE ON dbo.tLoginGeheimnis FROM vemo_app;
REVOKE SELECT, INSERT, UPDATE, DELETE ON dbo.tLoginFehlversuch FROM vemo_app;
REVOKE SELECT, INSERT, UPDATE, DELETE ON dbo.tLoginChallenge FROM vemo_app;
GRANT SELECT ON dbo.Person_v4 TO vemo_app;
GRANT SELECT ON dbo.Akten TO vemo_app;
GRANT SELECT ON dbo.AuftragsArt_v4 TO vemo_app;
GRANT SELECT ON dbo.Angelegenheit_v4 TO vemo_app;
GRANT SELECT ON dbo.tManAufartKanzMit TO vemo_app;
GRANT SELECT ON dbo.tDauerAuftrag TO vemo_app;
GRANT SELECT ON dbo.tDauerAuftragTeil TO vemo_app;
GRANT SELECT ON dbo.tDauerAuftragPlanWerte TO vemo_app;
GRANT SELECT ON dbo.tRechnung TO vemo_app;
GRANT SELECT ON dbo.tAuftrag TO vemo_app;
GRANT SELECT ON dbo.tLeistung TO vemo_app;
GRANT SELECT ON dbo.kunden_v4 TO vemo_app;
GRANT SELECT ON dbo.REt_BankkontoMandat TO vemo_app;
GRANT SELECT ON dbo.V_QVR_System_Stammdaten_Kanzleien TO vemo_app;
GRANT SELECT ON dbo.vzPersonalie TO vemo_app;
GRANT SELECT ON dbo.V_TLX_Kundenliste TO vemo_app;
GRANT SELECT ON dbo.V_QVR_KOrg_OIAuftragAnzeige TO vemo_app;
GRANT SELECT ON dbo.V_QVR_KOrg_OIAuftrag_Umsatz TO vemo_app;
GRANT SELECT ON dbo.tSystemParameter TO vemo_app;
GRANT SELECT ON dbo.tPortalAusgang TO vemo_app;
GRANT SELECT ON dbo.tSchedulerStatus TO vemo_app;
GRANT SELECT ON dbo.tServicevereinbarung TO vemo_app;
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

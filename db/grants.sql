-- Rights of the program's login vemo_app. The objects belong to vemo_admin, who loads these files.
-- The statements name most objects without their schema, so dbo leads the search path of both roles
-- (role settings hold in every database of the cluster, the demo database made from the template too).

SET client_min_messages = warning;

ALTER ROLE vemo_app SET search_path = dbo, public;
ALTER ROLE vemo_admin SET search_path = dbo, public;

REVOKE ALL ON SCHEMA dbo FROM PUBLIC;
GRANT USAGE ON SCHEMA dbo TO vemo_app;

-- Reading: every table and view (the previews, the id queries and system parameters) ...
GRANT SELECT ON ALL TABLES IN SCHEMA dbo TO vemo_app;
-- ... except the employee logins and the login check's own tables: the verifiers are checked only
-- through the two login functions (db/login.sql), which answer yes or no.
REVOKE ALL ON dbo.tMitarbeiterLogin, dbo.tLoginGeheimnis, dbo.tLoginFehlversuch, dbo.tLoginChallenge FROM vemo_app;
REVOKE ALL ON FUNCTION dbo.vk_login_challenge(varchar), dbo.vk_login_pruefen(varchar, varchar),
                       dbo.vk_login_verifier(varchar), dbo.vk_login_xor(bytea, bytea), dbo.vk_login_wartezeit(integer),
                       dbo.vk_login_verifier_setzen() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION dbo.vk_login_challenge(varchar), dbo.vk_login_pruefen(varchar, varchar) TO vemo_app;

-- The tables that the changeover and the service-agreement synchronisation change.
GRANT UPDATE ON dbo.Person_v4, dbo.tManAufartKanzMit, dbo.tDauerAuftrag, dbo.tAuftrag, dbo.kunden_v4,
                dbo.REt_BankkontoMandat, dbo.tServicevereinbarung TO vemo_app;

-- The online portal's outbox and the scheduler heartbeat.
GRANT INSERT ON dbo.tPortalAusgang TO vemo_app;
GRANT USAGE, SELECT ON SEQUENCE dbo.tportalausgang_id_seq TO vemo_app;
GRANT UPDATE ON dbo.tSchedulerStatus TO vemo_app;

-- The run journal of the changeover (journal.sql): written by the program, never deleted by it.
GRANT INSERT, UPDATE ON dbo.tUmstellungLauf TO vemo_app;
GRANT INSERT ON dbo.tUmstellungZeile, dbo.tUmstellungId, dbo.tUmstellungSchritt, dbo.tUmstellungPruefung TO vemo_app;

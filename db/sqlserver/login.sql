-- The login check on SQL Server (T-SQL), the counterpart of db/login.sql: the program's login
-- cannot read the password hashes; it calls two procedures that run as their owner (EXECUTE AS
-- OWNER) and answer only what a login needs. See db/login.sql for the idea.
SET NOCOUNT ON;
GO
-- One row, one column Parameter: "$argon2id$v=19$m=...,t=...,p=...$<salt>$".
CREATE OR ALTER PROCEDURE dbo.vk_login_parameter @benutzer nvarchar(50)
WITH EXECUTE AS OWNER
AS
BEGIN
    SET NOCOUNT ON;
    DECLARE @hash varchar(255) = (SELECT PasswortHash FROM dbo.tMitarbeiterLogin WHERE Benutzer = @benutzer);
    DECLARE @cut int = 0;
    IF @hash LIKE '$argon2id$v=19$m=%,t=%,p=%$%$%'
        -- up to and including the fifth "$"
        SET @cut = CHARINDEX('$', @hash, CHARINDEX('$', @hash, CHARINDEX('$', @hash, CHARINDEX('$', @hash, 2) + 1) + 1) + 1);
    IF @cut > 0
    BEGIN
        SELECT LEFT(@hash, @cut) AS Parameter;
        RETURN;
    END
    -- An unknown name: the parameters of the stored hashes, 16 bytes of salt from the secret.
    DECLARE @params varchar(100) = (
        SELECT TOP (1) LEFT(PasswortHash, CHARINDEX('$', PasswortHash, CHARINDEX('$', PasswortHash,
                                                    CHARINDEX('$', PasswortHash, 2) + 1) + 1))
          FROM dbo.tMitarbeiterLogin WHERE PasswortHash LIKE '$argon2id$%' ORDER BY Benutzer);
    DECLARE @salt varbinary(16) = CONVERT(varbinary(16),
        HASHBYTES('SHA2_256', CONVERT(varbinary(max), (SELECT TOP (1) Geheimnis FROM dbo.tLoginGeheimnis))
                              + CONVERT(varbinary(max), @benutzer)));
    DECLARE @b64 varchar(40) = (SELECT @salt FOR XML PATH(''), BINARY BASE64);
    SELECT ISNULL(@params, '$argon2id$v=19$m=65536,t=2,p=1$') + REPLACE(@b64, '=', '') + '$' AS Parameter;
END
GO
-- One row: Ergebnis 1 yes (Mit_Id set), 2 right password of an inactive user, 0 no;
-- Fehlversuche: failed attempts for this name in a row (within 15 minutes), 0 after a yes.
CREATE OR ALTER PROCEDURE dbo.vk_login_pruefen @benutzer nvarchar(50), @hash varchar(255)
WITH EXECUTE AS OWNER
AS
BEGIN
    SET NOCOUNT ON;
    DECLARE @stored varchar(255), @aktiv bit, @mit int, @anzahl int;
    SELECT @stored = PasswortHash, @aktiv = Aktiv, @mit = Mit_Id FROM dbo.tMitarbeiterLogin WHERE Benutzer = @benutzer;
    -- Digests are compared, so the time of the comparison tells nothing about the stored hash.
    IF @stored IS NOT NULL AND @hash IS NOT NULL
       AND HASHBYTES('SHA2_256', @stored) = HASHBYTES('SHA2_256', @hash)
    BEGIN
        DELETE FROM dbo.tLoginFehlversuch WHERE Benutzer = @benutzer;
        SELECT CASE WHEN @aktiv = 1 THEN 1 ELSE 2 END AS Ergebnis,
               CASE WHEN @aktiv = 1 THEN @mit ELSE 0 END AS Mit_Id, 0 AS Fehlversuche;
        RETURN;
    END
    MERGE dbo.tLoginFehlversuch WITH (HOLDLOCK) AS f
    USING (SELECT LEFT(@benutzer, 50) AS Benutzer) AS n ON f.Benutzer = n.Benutzer
    WHEN MATCHED THEN UPDATE SET
        Anzahl = CASE WHEN f.Letzter < DATEADD(MINUTE, -15, SYSDATETIMEOFFSET()) THEN 1 ELSE f.Anzahl + 1 END,
        Letzter = SYSDATETIMEOFFSET()
    WHEN NOT MATCHED THEN INSERT (Benutzer, Anzahl, Letzter) VALUES (n.Benutzer, 1, SYSDATETIMEOFFSET());
    SELECT @anzahl = Anzahl FROM dbo.tLoginFehlversuch WHERE Benutzer = LEFT(@benutzer, 50);
    SELECT 0 AS Ergebnis, 0 AS Mit_Id, @anzahl AS Fehlversuche;
END
GO

-- The login check on SQL Server (T-SQL), the counterpart of db/login.sql, which describes the
-- challenge, the proof and the verifier. HMAC-SHA-256 is built here from HASHBYTES (RFC 2104).
-- The program's login cannot read the verifiers; it calls two procedures that run as their owner
-- (EXECUTE AS OWNER) and answer only what a login needs. A session's challenge is bound to it by
-- a random token in its session context, which no other session can read or set.
SET NOCOUNT ON;
GO
-- HMAC-SHA-256 of a message with a key of up to 64 bytes (the block size of SHA-256).
CREATE OR ALTER FUNCTION dbo.vk_login_hmac (@key varbinary(64), @message varbinary(max))
RETURNS binary(32)
AS
BEGIN
    DECLARE @k binary(64) = CONVERT(binary(64), @key); -- filled up with zero bytes
    DECLARE @inner varbinary(64) = 0x, @outer varbinary(64) = 0x, @i int = 1, @part bigint;
    -- The XOR with the pads, eight bytes at a time (T-SQL's ^ takes one binary operand at most).
    WHILE @i <= 64
    BEGIN
        SET @part = CONVERT(bigint, SUBSTRING(@k, @i, 8));
        SET @inner = @inner + CONVERT(binary(8), @part ^ CONVERT(bigint, 0x3636363636363636));
        SET @outer = @outer + CONVERT(binary(8), @part ^ CONVERT(bigint, 0x5C5C5C5C5C5C5C5C));
        SET @i = @i + 8;
    END;
    RETURN HASHBYTES('SHA2_256', @outer + HASHBYTES('SHA2_256', @inner + @message));
END
GO
-- Byte by byte a XOR b, 32 bytes.
CREATE OR ALTER FUNCTION dbo.vk_login_xor (@a binary(32), @b binary(32))
RETURNS binary(32)
AS
BEGIN
    DECLARE @r varbinary(32) = 0x, @i int = 1;
    WHILE @i <= 32
    BEGIN
        SET @r = @r + CONVERT(binary(8), CONVERT(bigint, SUBSTRING(@a, @i, 8)) ^ CONVERT(bigint, SUBSTRING(@b, @i, 8)));
        SET @i = @i + 8;
    END;
    RETURN @r;
END
GO
-- The verifier of an Argon2id string of libsodium ("$argon2id$v=19$m=…,t=…,p=…$<salt>$<hash>"):
-- its parameters and salt, and StoredKey = SHA-256(HMAC-SHA-256(hash, 'Client Key')) in hex.
CREATE OR ALTER FUNCTION dbo.vk_login_verifier (@argon2 varchar(255))
RETURNS varchar(255)
AS
BEGIN
    IF @argon2 NOT LIKE '$argon2id$v=19$m=%,t=%,p=%$%$%'
        RETURN NULL;
    -- up to and including the fifth "$"
    DECLARE @cut int = CHARINDEX('$', @argon2, CHARINDEX('$', @argon2, CHARINDEX('$', @argon2,
                                 CHARINDEX('$', @argon2, 2) + 1) + 1) + 1);
    DECLARE @b64 varchar(64) = SUBSTRING(@argon2, @cut + 1, 64);
    SET @b64 = @b64 + REPLICATE('=', (4 - LEN(@b64) % 4) % 4);
    DECLARE @hash varbinary(64) =
        CAST(N'' AS xml).value('xs:base64Binary(sql:variable("@b64"))', 'varbinary(64)');
    IF @cut = 0 OR @hash IS NULL OR DATALENGTH(@hash) <> 32
        RETURN NULL;
    RETURN '$vk-hmac-sha256' + LEFT(@argon2, @cut)
           + LOWER(CONVERT(varchar(64), HASHBYTES('SHA2_256', dbo.vk_login_hmac(@hash, CONVERT(varbinary(10), 'Client Key'))), 2));
END
GO
-- An Argon2id string written into the table (by an older hashing tool) becomes the verifier.
CREATE OR ALTER TRIGGER dbo.tr_tMitarbeiterLogin_Verifier ON dbo.tMitarbeiterLogin AFTER INSERT, UPDATE
AS
BEGIN
    SET NOCOUNT ON;
    IF NOT UPDATE(PasswortHash)
        RETURN;
    UPDATE l SET PasswortHash = dbo.vk_login_verifier(i.PasswortHash)
      FROM dbo.tMitarbeiterLogin l INNER JOIN inserted i ON i.Benutzer = l.Benutzer
     WHERE i.PasswortHash LIKE '$argon2id$%' AND dbo.vk_login_verifier(i.PasswortHash) IS NOT NULL;
END
GO
UPDATE dbo.tMitarbeiterLogin SET PasswortHash = dbo.vk_login_verifier(PasswortHash)
 WHERE PasswortHash LIKE '$argon2id$%' AND dbo.vk_login_verifier(PasswortHash) IS NOT NULL;
GO
-- The procedure of the earlier login, which sent the Argon2id value itself.
DROP PROCEDURE IF EXISTS dbo.vk_login_parameter;
GO
-- One row: Parameter "$argon2id$v=19$m=...,t=...,p=...$<salt>$" and Challenge (64 hex digits).
CREATE OR ALTER PROCEDURE dbo.vk_login_challenge @benutzer nvarchar(50)
WITH EXECUTE AS OWNER
AS
BEGIN
    SET NOCOUNT ON;
    DECLARE @sitzung binary(16) = CRYPT_GEN_RANDOM(16), @challenge binary(32) = CRYPT_GEN_RANDOM(32);
    EXEC sp_set_session_context @key = N'vk_login_sitzung', @value = @sitzung;
    DELETE FROM dbo.tLoginChallenge WHERE Erstellt < DATEADD(SECOND, -60, SYSDATETIMEOFFSET());
    INSERT INTO dbo.tLoginChallenge (Sitzung, Benutzer, Challenge, Erstellt)
    VALUES (@sitzung, @benutzer, @challenge, SYSDATETIMEOFFSET());

    -- The verifier without its mark, up to and including the fifth "$" of the rest.
    DECLARE @hash varchar(255) = (SELECT SUBSTRING(PasswortHash, 16, 255) FROM dbo.tMitarbeiterLogin
                                   WHERE Benutzer = @benutzer AND PasswortHash LIKE '$vk-hmac-sha256$argon2id$%$%$%');
    DECLARE @cut int = 0;
    IF @hash IS NOT NULL
        SET @cut = CHARINDEX('$', @hash, CHARINDEX('$', @hash, CHARINDEX('$', @hash, CHARINDEX('$', @hash, 2) + 1) + 1) + 1);
    DECLARE @parameter varchar(100);
    IF @cut > 0
        SET @parameter = LEFT(@hash, @cut);
    ELSE
    BEGIN
        -- An unknown name: the parameters of the stored verifiers, 16 bytes of salt from the secret.
        DECLARE @params varchar(100) = (
            SELECT TOP (1) LEFT(v.h, CHARINDEX('$', v.h, CHARINDEX('$', v.h, CHARINDEX('$', v.h, 2) + 1) + 1))
              FROM (SELECT SUBSTRING(PasswortHash, 16, 255) AS h, Benutzer FROM dbo.tMitarbeiterLogin
                     WHERE PasswortHash LIKE '$vk-hmac-sha256$argon2id$%') v
             ORDER BY v.Benutzer);
        DECLARE @salt varbinary(16) = CONVERT(varbinary(16),
            HASHBYTES('SHA2_256', CONVERT(varbinary(max), (SELECT TOP (1) Geheimnis FROM dbo.tLoginGeheimnis))
                                  + CONVERT(varbinary(max), @benutzer)));
        DECLARE @b64 varchar(40) = (SELECT @salt FOR XML PATH(''), BINARY BASE64);
        SET @parameter = ISNULL(@params, '$argon2id$v=19$m=65536,t=2,p=1$') + REPLACE(@b64, '=', '') + '$';
    END
    SELECT @parameter AS Parameter, LOWER(CONVERT(varchar(64), @challenge, 2)) AS Challenge;
END
GO
-- One row. Ergebnis: 1 yes (Mit_Id set), 2 right password of an inactive user, 0 no, 3 refused
-- unchecked because the wait after failed attempts is not over. Fehlversuche: failed attempts for
-- this name in a row (within 15 minutes), 0 after a yes. Wartesekunden: after a no, the wait
-- before the next attempt; after a refusal, what is left of it.
CREATE OR ALTER PROCEDURE dbo.vk_login_pruefen @benutzer nvarchar(50), @beweis varchar(100)
WITH EXECUTE AS OWNER
AS
BEGIN
    SET NOCOUNT ON;
    SET XACT_ABORT ON;
    DECLARE @sitzung binary(16) = CONVERT(binary(16), SESSION_CONTEXT(N'vk_login_sitzung'));
    DECLARE @genommen TABLE (Benutzer nvarchar(50), Challenge binary(32), Erstellt datetimeoffset);
    DECLARE @gefragt nvarchar(50), @challenge binary(32), @erstellt datetimeoffset;
    DECLARE @anzahl int, @bis datetimeoffset, @warten int;
    BEGIN TRANSACTION;
    -- This session's challenge is used once, whatever comes of the attempt.
    DELETE FROM dbo.tLoginChallenge OUTPUT deleted.Benutzer, deleted.Challenge, deleted.Erstellt INTO @genommen
     WHERE Sitzung = @sitzung;
    EXEC sp_set_session_context @key = N'vk_login_sitzung', @value = NULL;
    SELECT @gefragt = Benutzer, @challenge = Challenge, @erstellt = Erstellt FROM @genommen;
    -- The wait after failed attempts: an attempt before its end is refused without a check.
    SELECT @anzahl = Anzahl, @bis = GesperrtBis FROM dbo.tLoginFehlversuch WITH (UPDLOCK, HOLDLOCK)
     WHERE Benutzer = @benutzer AND Letzter >= DATEADD(MINUTE, -15, SYSDATETIMEOFFSET());
    IF @bis > SYSDATETIMEOFFSET()
    BEGIN
        COMMIT TRANSACTION;
        SELECT 3 AS Ergebnis, 0 AS Mit_Id, @anzahl AS Fehlversuche,
               CONVERT(int, CEILING(DATEDIFF_BIG(MILLISECOND, SYSDATETIMEOFFSET(), @bis) / 1000.0)) AS Wartesekunden;
        RETURN;
    END
    DECLARE @stored varchar(255), @aktiv bit, @mit int;
    SELECT @stored = PasswortHash, @aktiv = Aktiv, @mit = Mit_Id FROM dbo.tMitarbeiterLogin WHERE Benutzer = @benutzer;
    DECLARE @gespeichert binary(32) = CASE WHEN @stored LIKE '$vk-hmac-sha256$argon2id$%'
                                            THEN TRY_CONVERT(binary(32), RIGHT(@stored, 64), 2) END;
    DECLARE @b binary(32) = CASE WHEN LEN(@beweis) = 64 THEN TRY_CONVERT(binary(32), @beweis, 2) END;
    -- ClientKey = proof XOR HMAC(StoredKey, challenge); right when SHA-256 of it is StoredKey.
    -- Digests are compared, so the time of the comparison tells nothing about StoredKey.
    IF @challenge IS NOT NULL AND @gespeichert IS NOT NULL AND @b IS NOT NULL
       AND @gefragt COLLATE Latin1_General_100_BIN2 = @benutzer COLLATE Latin1_General_100_BIN2
       AND @erstellt >= DATEADD(SECOND, -60, SYSDATETIMEOFFSET())
       AND HASHBYTES('SHA2_256', HASHBYTES('SHA2_256', dbo.vk_login_xor(@b, dbo.vk_login_hmac(@gespeichert, @challenge))))
           = HASHBYTES('SHA2_256', @gespeichert)
    BEGIN
        DELETE FROM dbo.tLoginFehlversuch WHERE Benutzer = @benutzer;
        COMMIT TRANSACTION;
        SELECT CASE WHEN @aktiv = 1 THEN 1 ELSE 2 END AS Ergebnis,
               CASE WHEN @aktiv = 1 THEN @mit ELSE 0 END AS Mit_Id, 0 AS Fehlversuche, 0 AS Wartesekunden;
        RETURN;
    END
    MERGE dbo.tLoginFehlversuch WITH (HOLDLOCK) AS f
    USING (SELECT LEFT(@benutzer, 50) AS Benutzer) AS n ON f.Benutzer = n.Benutzer
    WHEN MATCHED THEN UPDATE SET
        Anzahl = CASE WHEN f.Letzter < DATEADD(MINUTE, -15, SYSDATETIMEOFFSET()) THEN 1 ELSE f.Anzahl + 1 END,
        Letzter = SYSDATETIMEOFFSET()
    WHEN NOT MATCHED THEN INSERT (Benutzer, Anzahl, Letzter) VALUES (n.Benutzer, 1, SYSDATETIMEOFFSET());
    SELECT @anzahl = Anzahl FROM dbo.tLoginFehlversuch WHERE Benutzer = LEFT(@benutzer, 50);
    -- 2, 4, 8, 16, at most 30 seconds after the second failure in a row.
    SET @warten = CASE WHEN @anzahl <= 1 THEN 0 WHEN @anzahl >= 6 THEN 30 ELSE POWER(2, @anzahl - 1) END;
    UPDATE dbo.tLoginFehlversuch SET GesperrtBis = DATEADD(SECOND, @warten, SYSDATETIMEOFFSET())
     WHERE Benutzer = LEFT(@benutzer, 50);
    COMMIT TRANSACTION;
    SELECT 0 AS Ergebnis, 0 AS Mit_Id, @anzahl AS Fehlversuche, @warten AS Wartesekunden;
END
GO

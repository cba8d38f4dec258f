-- The login check on SQL Server (T-SQL), the counterpart of db/login.sql, which describes the
-- challenge, the proof and the verifier. HMAC-SHA-256 is built here from HASHBYTES (RFC 2104).
-- The program's login cannot read the verifiers; it has EXECUTE on two procedures of the schema's
-- owner, which read and write the login's tables through ownership chaining and answer only what a
-- login needs. A session's challenge is bound to it by a random token in its session context,
-- which no other session can read or set.
--
-- Written without MERGE, XML, CREATE OR ALTER and a change of the executing user, which not every server that speaks
-- T-SQL has (docs/database.md); objects are dropped and created again, so the script runs again
-- after an update and replaces what it made before.
SET NOCOUNT ON;
GO
-- The byte work of the check, each in a function of its own: hex and base64 text, random bytes,
-- XOR and HMAC. A server whose T-SQL cannot take binary values apart or join them (docs/database.md)
-- has them replaced by its own equivalents; the procedures below stay as they are.
--
-- Lower-case hex digits of up to 64 bytes.
DROP FUNCTION IF EXISTS dbo.vk_login_hex;
GO
CREATE FUNCTION dbo.vk_login_hex (@b varbinary(64))
RETURNS varchar(128)
AS
BEGIN
    RETURN LOWER(CONVERT(varchar(128), @b, 2));
END
GO
-- The bytes of hex digits (either case); NULL for anything else.
DROP FUNCTION IF EXISTS dbo.vk_login_unhex;
GO
CREATE FUNCTION dbo.vk_login_unhex (@h varchar(128))
RETURNS varbinary(64)
AS
BEGIN
    RETURN TRY_CONVERT(varbinary(64), @h, 2);
END
GO
-- Base64 (RFC 4648, without "=" padding) of hex digits, four bits at a time.
DROP FUNCTION IF EXISTS dbo.vk_login_base64;
GO
CREATE FUNCTION dbo.vk_login_base64 (@hex varchar(128))
RETURNS varchar(100)
AS
BEGIN
    DECLARE @abc varchar(64) = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
    DECLARE @r varchar(100) = '', @i int = 1, @acc int = 0, @bits int = 0;
    WHILE @i <= LEN(@hex)
    BEGIN
        SET @acc = @acc * 16 + CHARINDEX(SUBSTRING(@hex, @i, 1), '0123456789abcdef') - 1;
        SET @bits = @bits + 4;
        IF @bits >= 6
        BEGIN
            SET @r = @r + SUBSTRING(@abc COLLATE Latin1_General_BIN2, @acc / POWER(2, @bits - 6) + 1, 1);
            SET @bits = @bits - 6;
            SET @acc = @acc % POWER(2, @bits);
        END;
        SET @i = @i + 1;
    END;
    IF @bits > 0
        SET @r = @r + SUBSTRING(@abc COLLATE Latin1_General_BIN2, @acc * POWER(2, 6 - @bits) + 1, 1);
    RETURN @r;
END
GO
-- Hex digits of base64 text (with or without its "=" padding); NULL for any other character.
DROP FUNCTION IF EXISTS dbo.vk_login_unbase64;
GO
CREATE FUNCTION dbo.vk_login_unbase64 (@s varchar(100))
RETURNS varchar(128)
AS
BEGIN
    DECLARE @abc varchar(64) = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
    SET @s = REPLACE(@s, '=', '');
    IF @s IS NULL OR DATALENGTH(@s) <> LEN(@s)
        RETURN NULL;
    DECLARE @r varchar(128) = '', @i int = 1, @acc int = 0, @bits int = 0, @v int;
    WHILE @i <= LEN(@s)
    BEGIN
        SET @v = CHARINDEX(SUBSTRING(@s, @i, 1) COLLATE Latin1_General_BIN2, @abc COLLATE Latin1_General_BIN2) - 1;
        IF @v < 0
            RETURN NULL;
        SET @acc = @acc * 64 + @v;
        SET @bits = @bits + 6;
        WHILE @bits >= 4
        BEGIN
            SET @r = @r + SUBSTRING('0123456789abcdef', @acc / POWER(2, @bits - 4) + 1, 1);
            SET @bits = @bits - 4;
            SET @acc = @acc % POWER(2, @bits);
        END;
        SET @i = @i + 1;
    END;
    -- Whole bytes only: the bits left over are the padding of the last character.
    RETURN LEFT(@r, LEN(@r) - LEN(@r) % 2);
END
GO
-- 32 random bytes: two random identifiers hashed (a version 4 identifier has 122 random bits,
-- drawn by the server's cryptographic generator; a function may not call NEWID() itself, so it
-- reads it through a view).
DROP FUNCTION IF EXISTS dbo.vk_login_zufall;
GO
DROP VIEW IF EXISTS dbo.vk_login_neue_id;
GO
CREATE VIEW dbo.vk_login_neue_id AS SELECT CONVERT(varbinary(16), NEWID()) AS Id;
GO
CREATE FUNCTION dbo.vk_login_zufall ()
RETURNS binary(32)
AS
BEGIN
    RETURN CONVERT(binary(32), HASHBYTES('SHA2_256', (SELECT Id FROM dbo.vk_login_neue_id) + (SELECT Id FROM dbo.vk_login_neue_id)));
END
GO
-- HMAC-SHA-256 of a message with a key of up to 64 bytes (the block size of SHA-256).
DROP FUNCTION IF EXISTS dbo.vk_login_hmac;
GO
CREATE FUNCTION dbo.vk_login_hmac (@key varbinary(64), @message varbinary(max))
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
DROP FUNCTION IF EXISTS dbo.vk_login_xor;
GO
CREATE FUNCTION dbo.vk_login_xor (@a binary(32), @b binary(32))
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
DROP FUNCTION IF EXISTS dbo.vk_login_verifier;
GO
CREATE FUNCTION dbo.vk_login_verifier (@argon2 varchar(255))
RETURNS varchar(255)
AS
BEGIN
    IF @argon2 NOT LIKE '$argon2id$v=19$m=%,t=%,p=%$%$%'
        RETURN NULL;
    -- up to and including the fifth "$"
    DECLARE @cut int = CHARINDEX('$', @argon2, CHARINDEX('$', @argon2, CHARINDEX('$', @argon2,
                                 CHARINDEX('$', @argon2, 2) + 1) + 1) + 1);
    IF @cut = 0
        RETURN NULL;
    DECLARE @hash varbinary(64) = dbo.vk_login_unhex(dbo.vk_login_unbase64(SUBSTRING(@argon2, @cut + 1, 64)));
    IF @hash IS NULL OR DATALENGTH(@hash) <> 32
        RETURN NULL;
    RETURN '$vk-hmac-sha256' + LEFT(@argon2, @cut)
           + dbo.vk_login_hex(HASHBYTES('SHA2_256', dbo.vk_login_hmac(@hash, CONVERT(varbinary(10), 'Client Key'))));
END
GO
-- An Argon2id string written into the table (by an older hashing tool) becomes the verifier.
DROP TRIGGER IF EXISTS dbo.tr_tMitarbeiterLogin_Verifier;
GO
CREATE TRIGGER dbo.tr_tMitarbeiterLogin_Verifier ON dbo.tMitarbeiterLogin AFTER INSERT, UPDATE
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
DROP PROCEDURE IF EXISTS dbo.vk_login_challenge;
GO
CREATE PROCEDURE dbo.vk_login_challenge @benutzer nvarchar(50)
AS
BEGIN
    SET NOCOUNT ON;
    DECLARE @sitzung binary(16) = CONVERT(binary(16), dbo.vk_login_zufall());
    DECLARE @challenge binary(32) = dbo.vk_login_zufall();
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
        -- Secret and name joined as text: binary values are not joined alike by every server.
        DECLARE @salt varbinary(16) = CONVERT(varbinary(16),
            HASHBYTES('SHA2_256', CONVERT(nvarchar(max), (SELECT TOP (1) Geheimnis FROM dbo.tLoginGeheimnis)) + @benutzer));
        SET @parameter = ISNULL(@params, '$argon2id$v=19$m=65536,t=2,p=1$') + dbo.vk_login_base64(dbo.vk_login_hex(@salt)) + '$';
    END
    SELECT @parameter AS Parameter, dbo.vk_login_hex(@challenge) AS Challenge;
END
GO
-- One row. Ergebnis: 1 yes (Mit_Id set), 2 right password of an inactive user, 0 no, 3 refused
-- unchecked because the wait after failed attempts is not over. Fehlversuche: failed attempts for
-- this name in a row (within 15 minutes), 0 after a yes. Wartesekunden: after a no, the wait
-- before the next attempt; after a refusal, what is left of it.
DROP PROCEDURE IF EXISTS dbo.vk_login_pruefen;
GO
CREATE PROCEDURE dbo.vk_login_pruefen @benutzer nvarchar(50), @beweis varchar(100)
AS
BEGIN
    SET NOCOUNT ON;
    SET XACT_ABORT ON;
    DECLARE @sitzung binary(16) = CONVERT(binary(16), SESSION_CONTEXT(N'vk_login_sitzung'));
    DECLARE @genommen TABLE (Benutzer nvarchar(50), Challenge binary(32), Erstellt datetimeoffset);
    DECLARE @gefragt nvarchar(50), @challenge binary(32), @erstellt datetimeoffset;
    DECLARE @anzahl int, @bis datetimeoffset, @warten int, @name nvarchar(50) = LEFT(@benutzer, 50);
    BEGIN TRANSACTION;
    -- This session's challenge is used once, whatever comes of the attempt.
    DELETE FROM dbo.tLoginChallenge OUTPUT deleted.Benutzer, deleted.Challenge, deleted.Erstellt INTO @genommen
     WHERE Sitzung = @sitzung;
    EXEC sp_set_session_context @key = N'vk_login_sitzung', @value = NULL;
    SELECT @gefragt = Benutzer, @challenge = Challenge, @erstellt = Erstellt FROM @genommen;
    -- The wait after failed attempts: an attempt before its end is refused without a check. The
    -- name's row stays locked to the end of the transaction, so two attempts count one after the other.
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
    DECLARE @gespeichert varbinary(64) = CASE WHEN @stored LIKE '$vk-hmac-sha256$argon2id$%'
                                               THEN dbo.vk_login_unhex(RIGHT(@stored, 64)) END;
    DECLARE @b varbinary(64) = CASE WHEN LEN(@beweis) = 64 THEN dbo.vk_login_unhex(@beweis) END;
    -- ClientKey = proof XOR HMAC(StoredKey, challenge); right when SHA-256 of it is StoredKey.
    -- Digests are compared, so the time of the comparison tells nothing about StoredKey.
    IF @challenge IS NOT NULL AND DATALENGTH(@gespeichert) = 32 AND DATALENGTH(@b) = 32
       AND @gefragt COLLATE Latin1_General_BIN2 = @benutzer COLLATE Latin1_General_BIN2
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
    -- A failure: counted on the name's row (a new count after 15 quiet minutes), or a first row.
    UPDATE dbo.tLoginFehlversuch
       SET Anzahl = CASE WHEN Letzter < DATEADD(MINUTE, -15, SYSDATETIMEOFFSET()) THEN 1 ELSE Anzahl + 1 END,
           Letzter = SYSDATETIMEOFFSET()
     WHERE Benutzer = @name;
    IF @@ROWCOUNT = 0
        INSERT INTO dbo.tLoginFehlversuch (Benutzer, Anzahl, Letzter) VALUES (@name, 1, SYSDATETIMEOFFSET());
    SELECT @anzahl = Anzahl FROM dbo.tLoginFehlversuch WHERE Benutzer = @name;
    -- 2, 4, 8, 16, at most 30 seconds after the second failure in a row.
    SET @warten = CASE WHEN @anzahl <= 1 THEN 0 WHEN @anzahl >= 6 THEN 30 ELSE POWER(2, @anzahl - 1) END;
    UPDATE dbo.tLoginFehlversuch SET GesperrtBis = DATEADD(SECOND, @warten, SYSDATETIMEOFFSET())
     WHERE Benutzer = @name;
    COMMIT TRANSACTION;
    SELECT 0 AS Ergebnis, 0 AS Mit_Id, @anzahl AS Fehlversuche, @warten AS Wartesekunden;
END
GO

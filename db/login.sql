-- The login check without the hashes. The program's login (vemo_app) cannot read the employees'
-- password hashes: it asks vk_login_parameter for the parameters and salt of a user's Argon2id
-- hash, computes the hash of the typed password itself, and vk_login_pruefen compares it with
-- the stored one and answers yes or no (the employee id and the active flag only on yes), as a
-- server-side login would. An unknown user (or one without a password) gets parameters and a salt
-- derived from a secret of this database, the same on every call: it costs the same work and
-- looks like any known user. Failed attempts are counted per name; the program waits longer
-- after each one (the count survives a restart of the program). Both functions run with the
-- rights of their owner (SECURITY DEFINER) and a fixed search path.
-- The SQL Server counterpart is db/sqlserver/login.sql.

SET client_min_messages = warning;

CREATE TABLE dbo.tLoginGeheimnis (
    Geheimnis          text NOT NULL
);
INSERT INTO dbo.tLoginGeheimnis SELECT md5(gen_random_uuid()::text) || md5(gen_random_uuid()::text);

CREATE TABLE dbo.tLoginFehlversuch (
    Benutzer           varchar(50) PRIMARY KEY,
    Anzahl             integer     NOT NULL,
    Letzter            timestamptz NOT NULL
);

-- "$argon2id$v=19$m=...,t=...,p=...$<salt>$": the stored hash without its last part.
CREATE FUNCTION dbo.vk_login_parameter(p_benutzer varchar) RETURNS varchar
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = dbo, pg_temp AS $$
    SELECT COALESCE(
        (SELECT substring(l.PasswortHash FROM '^\$argon2id\$v=19\$m=[0-9]+,t=[0-9]+,p=[0-9]+\$[A-Za-z0-9+/]+\$')
           FROM dbo.tMitarbeiterLogin l WHERE l.Benutzer = p_benutzer),
        -- An unknown name: the parameters of the stored hashes, a salt of 16 bytes from the secret.
        COALESCE((SELECT substring(l.PasswortHash FROM '^\$argon2id\$v=19\$m=[0-9]+,t=[0-9]+,p=[0-9]+\$')
                    FROM dbo.tMitarbeiterLogin l WHERE l.PasswortHash LIKE '$argon2id$%'
                   ORDER BY l.Benutzer LIMIT 1),
                 '$argon2id$v=19$m=65536,t=2,p=1$')
        || rtrim(encode(decode(md5((SELECT g.Geheimnis FROM dbo.tLoginGeheimnis g LIMIT 1) || p_benutzer), 'hex'),
                        'base64'), '=')
        || '$');
$$;

-- Ergebnis: 1 yes (Mit_Id set), 2 right password of an inactive user, 0 no. Fehlversuche: the
-- failed attempts for this name in a row (within 15 minutes of each other), 0 after a yes.
CREATE FUNCTION dbo.vk_login_pruefen(p_benutzer varchar, p_hash varchar)
RETURNS TABLE (Ergebnis integer, Mit_Id integer, Fehlversuche integer)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = dbo, pg_temp AS $$
DECLARE
    v_hash varchar;
    v_aktiv boolean;
    v_mit integer;
    v_anzahl integer;
BEGIN
    SELECT l.PasswortHash, l.Aktiv, l.Mit_Id INTO v_hash, v_aktiv, v_mit
      FROM dbo.tMitarbeiterLogin l WHERE l.Benutzer = p_benutzer;
    -- Digests are compared, so the time of the comparison tells nothing about the stored hash.
    IF v_hash IS NOT NULL AND p_hash IS NOT NULL
       AND sha256(convert_to(v_hash, 'UTF8')) = sha256(convert_to(p_hash, 'UTF8')) THEN
        DELETE FROM dbo.tLoginFehlversuch f WHERE f.Benutzer = p_benutzer;
        IF v_aktiv THEN
            RETURN QUERY SELECT 1, v_mit, 0;
        ELSE
            RETURN QUERY SELECT 2, 0, 0;
        END IF;
        RETURN;
    END IF;
    INSERT INTO dbo.tLoginFehlversuch AS f (Benutzer, Anzahl, Letzter)
    VALUES (left(p_benutzer, 50), 1, now())
    ON CONFLICT (Benutzer) DO UPDATE
        SET Anzahl = CASE WHEN f.Letzter < now() - interval '15 minutes' THEN 1 ELSE f.Anzahl + 1 END,
            Letzter = now()
    RETURNING f.Anzahl INTO v_anzahl;
    RETURN QUERY SELECT 0, 0, v_anzahl;
END
$$;

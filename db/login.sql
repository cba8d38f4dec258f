-- The login check without the hashes, and without a secret on the wire. The program's login
-- (vemo_app) cannot read the employees' verifiers, and nothing one session of that login can see
-- of another's (the activity view, a server log of every statement) lets it log in:
--
--   vk_login_challenge(name)  the parameters and salt of the user's Argon2id hash and a one-time
--                             challenge of 32 random bytes, kept for this session and this name
--                             for 60 seconds (a later challenge of the session replaces it);
--   the program               S = Argon2id(password, salt), ClientKey = HMAC-SHA-256(S, 'Client
--                             Key'), StoredKey = SHA-256(ClientKey), and sends
--                             proof = ClientKey XOR HMAC-SHA-256(StoredKey, challenge);
--   vk_login_pruefen(name, proof)  takes this session's challenge (used once, whatever the
--                             answer), recovers ClientKey = proof XOR HMAC-SHA-256(StoredKey,
--                             challenge) and compares SHA-256 of it with StoredKey.
--
-- The table keeps StoredKey only ("$vk-hmac-sha256$argon2id$v=19$m=…,t=…,p=…$<salt>$<hex>"): it
-- checks a proof but makes none, and the proof a session sends is bound to a challenge that only
-- that session can use, once. An Argon2id string written into the table (by an older hashing
-- tool) is turned into the verifier on the way in.
--
-- An unknown user (or one without a password) gets parameters and a salt derived from a secret of
-- this database, the same on every call: it costs the same work and looks like any known user.
-- Failed attempts are counted per name; after the second one in a row the server refuses every
-- attempt for that name, unchecked, until the announced wait (2, 4, 8, 16, at most 30 seconds) is
-- over. All functions that read the tables run with the rights of their owner (SECURITY DEFINER)
-- and a fixed search path. The SQL Server counterpart is db/sqlserver/login.sql.

SET client_min_messages = warning;

-- hmac() and gen_random_bytes(); called with their schema.
CREATE EXTENSION IF NOT EXISTS pgcrypto SCHEMA public;

CREATE TABLE dbo.tLoginGeheimnis (
    Geheimnis          text NOT NULL
);
INSERT INTO dbo.tLoginGeheimnis SELECT encode(public.gen_random_bytes(32), 'hex');

CREATE TABLE dbo.tLoginFehlversuch (
    Benutzer           varchar(50) PRIMARY KEY,
    Anzahl             integer     NOT NULL,
    Letzter            timestamptz NOT NULL,
    GesperrtBis        timestamptz             -- no attempt for the name is checked before this time
);

-- The open challenges: each bound to the session that asked by a random token that only that
-- session holds (in its setting vk_login.sitzung, which no other session can read), taken by the
-- session's next vk_login_pruefen.
CREATE TABLE dbo.tLoginChallenge (
    Sitzung            bytea       PRIMARY KEY,
    Benutzer           varchar(50) NOT NULL,
    Challenge          bytea       NOT NULL,
    Erstellt           timestamptz NOT NULL
);

-- Seconds to wait after the given number of failed attempts in a row.
CREATE FUNCTION dbo.vk_login_wartezeit(p_anzahl integer) RETURNS integer
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN p_anzahl <= 1 THEN 0 WHEN p_anzahl >= 6 THEN 30 ELSE 1 << (p_anzahl - 1) END;
$$;

-- Byte by byte a XOR b (both of the same length).
CREATE FUNCTION dbo.vk_login_xor(a bytea, b bytea) RETURNS bytea
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    r bytea := a;
BEGIN
    IF length(a) <> length(b) THEN
        RETURN NULL;
    END IF;
    FOR i IN 0 .. length(a) - 1 LOOP
        r := set_byte(r, i, get_byte(a, i) # get_byte(b, i));
    END LOOP;
    RETURN r;
END
$$;

-- The verifier of an Argon2id string of libsodium ("$argon2id$v=19$m=…,t=…,p=…$<salt>$<hash>"):
-- its parameters and salt, and StoredKey = SHA-256(HMAC-SHA-256(hash, 'Client Key')) in hex.
CREATE FUNCTION dbo.vk_login_verifier(p_argon2 varchar) RETURNS varchar
LANGUAGE sql IMMUTABLE STRICT SET search_path = dbo, pg_temp AS $$
    SELECT '$vk-hmac-sha256' || m[1]
           || encode(sha256(public.hmac(convert_to('Client Key', 'UTF8'),
                                        decode(rpad(m[2], (length(m[2]) + 3) / 4 * 4, '='), 'base64'), 'sha256')),
                     'hex')
      FROM regexp_match(p_argon2,
                        '^(\$argon2id\$v=19\$m=[0-9]+,t=[0-9]+,p=[0-9]+\$[A-Za-z0-9+/]+\$)([A-Za-z0-9+/]{43})$') m;
$$;

CREATE FUNCTION dbo.vk_login_verifier_setzen() RETURNS trigger
LANGUAGE plpgsql SET search_path = dbo, pg_temp AS $$
BEGIN
    IF NEW.PasswortHash LIKE '$argon2id$%' THEN
        NEW.PasswortHash := COALESCE(dbo.vk_login_verifier(NEW.PasswortHash), NEW.PasswortHash);
    END IF;
    RETURN NEW;
END
$$;
CREATE TRIGGER tr_tmitarbeiterlogin_verifier BEFORE INSERT OR UPDATE OF PasswortHash ON dbo.tMitarbeiterLogin
    FOR EACH ROW EXECUTE FUNCTION dbo.vk_login_verifier_setzen();
UPDATE dbo.tMitarbeiterLogin SET PasswortHash = PasswortHash WHERE PasswortHash LIKE '$argon2id$%';

-- One row: Parameter "$argon2id$v=19$m=…,t=…,p=…$<salt>$" and Challenge (64 hex digits).
CREATE FUNCTION dbo.vk_login_challenge(p_benutzer varchar)
RETURNS TABLE (Parameter varchar, Challenge varchar)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = dbo, pg_temp AS $$
DECLARE
    v_sitzung bytea := public.gen_random_bytes(16);
    v_challenge bytea := public.gen_random_bytes(32);
    v_parameter varchar;
BEGIN
    -- A later challenge of the same session replaces the earlier one: that one can no longer be used.
    PERFORM set_config('vk_login.sitzung', encode(v_sitzung, 'hex'), false);
    DELETE FROM dbo.tLoginChallenge c WHERE c.Erstellt < now() - interval '60 seconds';
    INSERT INTO dbo.tLoginChallenge (Sitzung, Benutzer, Challenge, Erstellt)
    VALUES (v_sitzung, left(p_benutzer, 50), v_challenge, now());
    SELECT substring(l.PasswortHash FROM
                     '^\$vk-hmac-sha256(\$argon2id\$v=19\$m=[0-9]+,t=[0-9]+,p=[0-9]+\$[A-Za-z0-9+/]+\$)[0-9a-f]{64}$')
      INTO v_parameter
      FROM dbo.tMitarbeiterLogin l WHERE l.Benutzer = p_benutzer;
    IF v_parameter IS NULL THEN
        -- An unknown name: the parameters of the stored verifiers, a salt of 16 bytes from the secret.
        v_parameter := COALESCE((SELECT substring(l.PasswortHash FROM
                                        '^\$vk-hmac-sha256(\$argon2id\$v=19\$m=[0-9]+,t=[0-9]+,p=[0-9]+\$)')
                                   FROM dbo.tMitarbeiterLogin l WHERE l.PasswortHash LIKE '$vk-hmac-sha256$%'
                                  ORDER BY l.Benutzer LIMIT 1),
                                '$argon2id$v=19$m=65536,t=2,p=1$')
                       || rtrim(encode(decode(md5((SELECT g.Geheimnis FROM dbo.tLoginGeheimnis g LIMIT 1)
                                                  || p_benutzer), 'hex'), 'base64'), '=')
                       || '$';
    END IF;
    RETURN QUERY SELECT v_parameter, encode(v_challenge, 'hex')::varchar;
END
$$;

-- One row. Ergebnis: 1 yes (Mit_Id set), 2 right password of an inactive user, 0 no, 3 refused
-- unchecked because the wait after failed attempts is not over. Fehlversuche: the failed attempts
-- for this name in a row (within 15 minutes of each other), 0 after a yes. Wartesekunden: after a
-- no, the wait before the next attempt; after a refusal, what is left of it.
CREATE FUNCTION dbo.vk_login_pruefen(p_benutzer varchar, p_beweis varchar)
RETURNS TABLE (Ergebnis integer, Mit_Id integer, Fehlversuche integer, Wartesekunden integer)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = dbo, pg_temp AS $$
DECLARE
    v_benutzer varchar(50) := left(p_benutzer, 50);
    v_sitzung text := current_setting('vk_login.sitzung', true);
    v_gefragt varchar;
    v_challenge bytea;
    v_erstellt timestamptz;
    v_anzahl integer;
    v_bis timestamptz;
    v_hash varchar;
    v_aktiv boolean;
    v_mit integer;
    v_gespeichert bytea;
    v_schluessel bytea;
    v_richtig boolean := false;
BEGIN
    -- This session's challenge is used once, whatever comes of the attempt.
    IF v_sitzung ~ '^[0-9a-f]{32}$' THEN
        DELETE FROM dbo.tLoginChallenge c WHERE c.Sitzung = decode(v_sitzung, 'hex')
        RETURNING c.Benutzer, c.Challenge, c.Erstellt INTO v_gefragt, v_challenge, v_erstellt;
    END IF;
    PERFORM set_config('vk_login.sitzung', '', false);
    -- The wait after failed attempts: an attempt before its end is refused without a check.
    SELECT f.Anzahl, f.GesperrtBis INTO v_anzahl, v_bis
      FROM dbo.tLoginFehlversuch f
     WHERE f.Benutzer = v_benutzer AND f.Letzter >= now() - interval '15 minutes'
       FOR UPDATE;
    IF v_bis > clock_timestamp() THEN
        RETURN QUERY SELECT 3, 0, v_anzahl, CEIL(EXTRACT(EPOCH FROM (v_bis - clock_timestamp())))::integer;
        RETURN;
    END IF;
    SELECT l.PasswortHash, l.Aktiv, l.Mit_Id INTO v_hash, v_aktiv, v_mit
      FROM dbo.tMitarbeiterLogin l WHERE l.Benutzer = p_benutzer;
    IF v_challenge IS NOT NULL AND v_gefragt = p_benutzer AND v_erstellt >= now() - interval '60 seconds'
       AND v_hash ~ '^\$vk-hmac-sha256\$.*\$[0-9a-f]{64}$' AND p_beweis ~ '^[0-9a-f]{64}$' THEN
        v_gespeichert := decode(right(v_hash, 64), 'hex');
        v_schluessel := dbo.vk_login_xor(decode(p_beweis, 'hex'), public.hmac(v_challenge, v_gespeichert, 'sha256'));
        -- Digests are compared, so the time of the comparison tells nothing about StoredKey.
        v_richtig := sha256(sha256(v_schluessel)) = sha256(v_gespeichert);
    END IF;
    IF v_richtig THEN
        DELETE FROM dbo.tLoginFehlversuch f WHERE f.Benutzer = v_benutzer;
        IF v_aktiv THEN
            RETURN QUERY SELECT 1, v_mit, 0, 0;
        ELSE
            RETURN QUERY SELECT 2, 0, 0, 0;
        END IF;
        RETURN;
    END IF;
    INSERT INTO dbo.tLoginFehlversuch AS f (Benutzer, Anzahl, Letzter)
    VALUES (v_benutzer, 1, now())
    ON CONFLICT (Benutzer) DO UPDATE
        SET Anzahl = CASE WHEN f.Letzter < now() - interval '15 minutes' THEN 1 ELSE f.Anzahl + 1 END,
            Letzter = now()
    RETURNING f.Anzahl INTO v_anzahl;
    UPDATE dbo.tLoginFehlversuch f
       SET GesperrtBis = clock_timestamp() + make_interval(secs => dbo.vk_login_wartezeit(v_anzahl))
     WHERE f.Benutzer = v_benutzer;
    RETURN QUERY SELECT 0, 0, v_anzahl, dbo.vk_login_wartezeit(v_anzahl);
END
$$;

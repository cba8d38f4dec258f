-- The byte work of the login check (db/sqlserver/login.sql) on the T-SQL test engine, written on its
-- PostgreSQL side: the engine's T-SQL adds binary values as numbers where SQL Server joins them
-- (0x0102 + 0x0304 is 1030 there), takes SUBSTRING of their hex text and ignores CONVERT's hex
-- style, so these five functions cannot run there as written for SQL Server. Each is replaced, with
-- its name and arguments, by the same work in PostgreSQL; the procedures, the trigger and the
-- verifier stay T-SQL. Run by scripts/tds.sh for every database, after login.sql:
--   psql -d babelfish_db -v s=<database>_dbo -f db/tds/login-bytes.sql
SET client_min_messages = warning;

CREATE OR REPLACE FUNCTION :"s".vk_login_hex("@b" sys.varbinary) RETURNS sys."varchar"
LANGUAGE sql IMMUTABLE STRICT SET search_path = pg_catalog AS $$
    SELECT encode($1::sys.bbf_varbinary::bytea, 'hex')::sys."varchar"
$$;

-- NULL for anything but hex digits, as TRY_CONVERT(varbinary, …, 2) answers.
CREATE OR REPLACE FUNCTION :"s".vk_login_unhex("@h" sys."varchar") RETURNS sys.varbinary
LANGUAGE plpgsql IMMUTABLE STRICT SET search_path = pg_catalog AS $$
BEGIN
    RETURN decode($1::text, 'hex')::sys.bbf_varbinary::sys.varbinary;
EXCEPTION WHEN others THEN
    RETURN NULL;
END
$$;

CREATE OR REPLACE FUNCTION :"s".vk_login_zufall() RETURNS sys."binary"
LANGUAGE sql VOLATILE SET search_path = pg_catalog AS $$
    SELECT public.gen_random_bytes(32)::sys.bbf_varbinary::sys.bbf_binary::sys."binary"
$$;

CREATE OR REPLACE FUNCTION :"s".vk_login_hmac("@key" sys.varbinary, "@message" sys.varbinary) RETURNS sys."binary"
LANGUAGE sql IMMUTABLE STRICT SET search_path = pg_catalog AS $$
    SELECT public.hmac($2::sys.bbf_varbinary::bytea, $1::sys.bbf_varbinary::bytea, 'sha256')
           ::sys.bbf_varbinary::sys.bbf_binary::sys."binary"
$$;

CREATE OR REPLACE FUNCTION :"s".vk_login_xor("@a" sys."binary", "@b" sys."binary") RETURNS sys."binary"
LANGUAGE plpgsql IMMUTABLE STRICT SET search_path = pg_catalog AS $$
DECLARE
    a bytea := $1::sys.bbf_binary::sys.bbf_varbinary::bytea;
    b bytea := $2::sys.bbf_binary::sys.bbf_varbinary::bytea;
    r bytea := a;
BEGIN
    FOR i IN 0 .. length(a) - 1 LOOP
        r := set_byte(r, i, get_byte(a, i) # get_byte(b, i));
    END LOOP;
    RETURN r::sys.bbf_varbinary::sys.bbf_binary::sys."binary";
END
$$;

-- The test pass's databases on the T-SQL test engine, seen from the engine's PostgreSQL side (run
-- by scripts/tds.sh seed in the engine's own database babelfish_db, as its superuser).
--
-- Every T-SQL database there is a schema <name>_dbo with catalogue rows of the engine's own, so a
-- database cannot be copied as PostgreSQL copies one. A test takes one of a pool of databases
-- (vemo_p1, vemo_p2, …; tests/support/TestDatabase), which were made by the same scripts as the
-- seed database vemo_seed, and gets the seed's rows back:
--   vk_pool.fingerprint(db)  what a test could have changed beyond rows: tables, columns, keys,
--                            indexes, views, procedures, functions, triggers and every right, with
--                            the database's own name taken out; a pool database whose fingerprint is
--                            not the seed's is made anew;
--   vk_pool.reset(db, seed)  every table of db emptied and filled with the rows of seed, and every
--                            identity counter set where the seed's stands.
SET client_min_messages = warning;
CREATE SCHEMA IF NOT EXISTS vk_pool;

-- What the fingerprint is made of, one line each, the database's own name taken out.
-- A fixed search path: the catalogue's texts (a view, an index, a key) name a schema only where it is
-- not on the path, and the caller's path must not change them.
CREATE OR REPLACE FUNCTION vk_pool.items(p_db text) RETURNS SETOF text
LANGUAGE sql STABLE SET search_path = pg_catalog AS $$
    WITH ns AS (SELECT oid FROM pg_namespace WHERE nspname = lower(p_db) || '_dbo'),
    norm AS (SELECT lower(p_db) || '_' AS prefix),
    items AS (
        SELECT 'r:' || c.relname || ':' || c.relkind::text || ':' || coalesce(c.relacl::text, '') AS x
          FROM pg_class c JOIN ns ON c.relnamespace = ns.oid
        UNION ALL
        SELECT 'a:' || c.relname || '.' || a.attname || ':' || format_type(a.atttypid, a.atttypmod) || ':'
               || a.attnotnull::text || ':' || a.attidentity::text || ':' || coalesce(a.attacl::text, '')
               || ':' || coalesce(pg_get_expr(d.adbin, d.adrelid), '')
          FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN ns ON c.relnamespace = ns.oid
          LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
         WHERE a.attnum > 0 AND NOT a.attisdropped
        UNION ALL
        SELECT 'k:' || t.relname || '.' || k.conname || ':' || pg_get_constraintdef(k.oid)
          FROM pg_constraint k JOIN pg_class t ON t.oid = k.conrelid JOIN ns ON k.connamespace = ns.oid
        UNION ALL
        SELECT 'i:' || pg_get_indexdef(i.indexrelid)
          FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid JOIN ns ON c.relnamespace = ns.oid
        UNION ALL
        SELECT 'v:' || c.relname || ':' || md5(replace(pg_get_viewdef(c.oid), norm.prefix, '<db>_'))
          FROM pg_class c JOIN ns ON c.relnamespace = ns.oid, norm WHERE c.relkind = 'v'
        UNION ALL
        SELECT 't:' || c.relname || '.' || g.tgname || ':' || g.tgenabled::text
          FROM pg_trigger g JOIN pg_class c ON c.oid = g.tgrelid JOIN ns ON c.relnamespace = ns.oid
         WHERE NOT g.tgisinternal
        UNION ALL
        SELECT 'p:' || p.proname || ':' || md5(p.prosrc) || ':' || p.prosecdef::text || ':' || coalesce(p.proacl::text, '')
          FROM pg_proc p JOIN ns ON p.pronamespace = ns.oid
        UNION ALL
        SELECT 'n:' || coalesce(n.nspacl::text, '') FROM pg_namespace n JOIN ns ON n.oid = ns.oid
        UNION ALL
        SELECT 'm:' || r.rolname || ' in ' || g.rolname
          FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.member JOIN pg_roles g ON g.oid = m.roleid, norm
         WHERE r.rolname LIKE norm.prefix || '%' OR g.rolname LIKE norm.prefix || '%'
    )
    SELECT replace(items.x, norm.prefix, '<db>_') FROM items, norm WHERE EXISTS (SELECT 1 FROM ns)
$$;

CREATE OR REPLACE FUNCTION vk_pool.fingerprint(p_db text) RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT md5(string_agg(x, E'\n' ORDER BY x)) FROM vk_pool.items(p_db) AS x
$$;

CREATE OR REPLACE FUNCTION vk_pool.reset(p_db text, p_seed text) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    target text := lower(p_db) || '_dbo';
    source text := lower(p_seed) || '_dbo';
    tables text;
    t record;
    s record;
BEGIN
    SET LOCAL session_replication_role = replica;  -- no foreign key checks or triggers on the copy
    SET LOCAL lock_timeout = '20s';
    SELECT string_agg(format('%I.%I', target, c.relname), ', ') INTO tables
      FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
     WHERE n.nspname = target AND c.relkind = 'r';
    IF tables IS NOT NULL THEN
        EXECUTE 'TRUNCATE ' || tables;
    END IF;
    FOR t IN SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
              WHERE n.nspname = target AND c.relkind = 'r' LOOP
        EXECUTE format('INSERT INTO %I.%I OVERRIDING SYSTEM VALUE SELECT * FROM %I.%I',
                       target, t.relname, source, t.relname);
    END LOOP;
    FOR s IN SELECT c.relname AS tab, a.attname AS col
               FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace
              WHERE n.nspname = target AND a.attidentity <> '' AND NOT a.attisdropped LOOP
        EXECUTE format('SELECT setval(%L, last_value, is_called) FROM %s',
                       pg_get_serial_sequence(format('%I.%I', target, s.tab), s.col),
                       pg_get_serial_sequence(format('%I.%I', source, s.tab), s.col));
    END LOOP;
END
$$;

-- What a test made in a pool database from the engine's PostgreSQL side beyond the suite's objects
-- (tables, views and functions of its own, with their triggers) goes before the fingerprint is
-- compared: such a test need not cost the next one a new database.
CREATE OR REPLACE FUNCTION vk_pool.tidy(p_db text, p_seed text) RETURNS void
LANGUAGE plpgsql SET search_path = pg_catalog AS $$
DECLARE
    target text := lower(p_db) || '_dbo';
    source text := lower(p_seed) || '_dbo';
    o record;
BEGIN
    FOR o IN SELECT c.relname, c.relkind FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
              WHERE n.nspname = target AND c.relkind IN ('r', 'v', 'S')
                AND NOT EXISTS (SELECT 1 FROM pg_class s JOIN pg_namespace sn ON sn.oid = s.relnamespace
                                 WHERE sn.nspname = source AND s.relname = c.relname)
                AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.objid = c.oid AND d.deptype IN ('a', 'i')) LOOP
        EXECUTE format(CASE o.relkind WHEN 'r' THEN 'DROP TABLE IF EXISTS %I.%I CASCADE'
                                      WHEN 'v' THEN 'DROP VIEW IF EXISTS %I.%I CASCADE'
                                      ELSE 'DROP SEQUENCE IF EXISTS %I.%I CASCADE' END, target, o.relname);
    END LOOP;
    FOR o IN SELECT p.oid FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
              WHERE n.nspname = target
                AND NOT EXISTS (SELECT 1 FROM pg_proc s JOIN pg_namespace sn ON sn.oid = s.pronamespace
                                 WHERE sn.nspname = source AND s.proname = p.proname) LOOP
        EXECUTE format('DROP ROUTINE IF EXISTS %s CASCADE', o.oid::regprocedure);
    END LOOP;
END
$$;

# Turns the seed data of db/seed.sql (PostgreSQL) into T-SQL for the T-SQL test engine, so that both
# engines get the same rows from one source:
#   awk -f db/tds/seed-tsql.awk db/seed.sql
# The seed is plain INSERT … VALUES with literals; what differs is small and done here: names get
# their schema, every string literal becomes a Unicode literal (N'…'), true/false become 1/0, now()
# the time with its offset, the explicit ids of identity columns go in with IDENTITY_INSERT (the
# server then goes on after the highest), and the PostgreSQL-only lines (SET, transaction, setval)
# are left out: the loader runs the whole file as one transaction of its own.
BEGIN {
    # The tables whose key is an identity column (db/tds/suite.sql, db/sqlserver/schema.sql).
    split("Person_v4 Akten AuftragsArt_v4 Angelegenheit_v4 tDauerAuftrag tDauerAuftragTeil " \
          "tDauerAuftragPlanWerte tRechnung tAuftrag tLeistung kunden_v4 REt_BankkontoMandat " \
          "tServicevereinbarung tPortalAusgang", ids, " ")
    for (i in ids) identity[tolower(ids[i])] = 1
    table = ""
}

# Literals become N'…', and outside literals true/false/now() their T-SQL forms.
function convert(line,    out, i, c, n, word, instr) {
    out = ""; instr = 0; n = length(line)
    for (i = 1; i <= n; i++) {
        c = substr(line, i, 1)
        if (instr) {
            out = out c
            if (c == "'") {
                if (substr(line, i + 1, 1) == "'") { out = out "'"; i++ } else instr = 0
            }
            continue
        }
        if (c == "'") { out = out "N'"; instr = 1; continue }
        if (c == "-" && substr(line, i + 1, 1) == "-") { out = out substr(line, i); break }
        if (c ~ /[A-Za-z_]/) {
            word = c
            while (i < n && substr(line, i + 1, 1) ~ /[A-Za-z0-9_]/) { i++; word = word substr(line, i, 1) }
            lw = tolower(word)
            if (lw == "true") word = "1"
            else if (lw == "false") word = "0"
            else if (lw == "now" && substr(line, i + 1, 2) == "()") { word = "SYSDATETIMEOFFSET"; }
            out = out word
            continue
        }
        out = out c
    }
    return out
}

/^SET / || /^BEGIN;/ || /^COMMIT;/ || /^SELECT setval/ { next }

/^INSERT INTO / {
    table = $3
    sub(/\(.*/, "", table)
    if (tolower(table) in identity) print "SET IDENTITY_INSERT dbo." table " ON;"
    sub(/^INSERT INTO /, "INSERT INTO dbo.")
}

{
    print convert($0)
    if (table != "" && $0 ~ /;[ \t]*$/) {
        if (tolower(table) in identity) print "SET IDENTITY_INSERT dbo." table " OFF;"
        table = ""
    }
}

#pragma once

// The keys of the seven previews for the preset window on the seed data (source office 1,
// nothing selected, option boxes clear, year 2000), category by category, in the order the
// previews give them (db/README.md explains each row).
inline const char *const kSeedPresetPreviewRows[] = {
    "101,102,105,106,108",
    "101,101,102,102,106,108,301",
    "1001,1002,1002,1013",
    "5001,5002,5003,5020",
    "1001,1001,1010",
    "5011,5006,5017,5019,5015",
    "1,2,3",
};

// BSToolsClass: the tools object (the suite home's directories and settings files).
#pragma once

#include <QString>
#include <memory>

// The suite's tools object (srvBS.BSToolsClass): directories and settings files of the
// current suite home (SuiteHome).
class IBSTools {
public:
    virtual ~IBSTools() = default;

    // The directory with the given number, without a closing separator. Known numbers:
    //   6   the protocol directory
    //   71  the data directory (with daten.ini)
    // Any other number raises VbError 5. The flag is accepted for the suite's signature and
    // changes nothing: the directories are only named here, never created.
    virtual QString GetPath(qint32 nr, bool flag) = 0;
    // Full path of the suite's main settings file.
    virtual QString GetIniFileName() = 0;
    // One value of a settings file, read as Windows reads profile files: sections and keys
    // without regard to case, blanks around the value dropped, one pair of enclosing quotes
    // (" or ') dropped. A missing file, section or key gives the empty text.
    virtual QString ReadIniValue(const QString &file, const QString &section, const QString &key) = 0;

    static std::unique_ptr<IBSTools> createDefault();
};

class BSToolsClass : public IBSTools {
public:
    static constexpr qint32 PathProtocol = 6;
    static constexpr qint32 PathData = 71;

    QString GetPath(qint32 nr, bool flag) override;
    QString GetIniFileName() override;
    QString ReadIniValue(const QString &file, const QString &section, const QString &key) override;
};

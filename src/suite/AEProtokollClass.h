// AEProtokollClass: the protocol object (one file per run, one line per entry, each synced to disk).
#pragma once

#include <QFileDevice>
#include <QString>
#include <QStringList>
#include <memory>

class ProtocolFile;

// The suite's protocol object (srvAEProtokoll.AEProtokollClass). Set up once per run:
//   SetDirectory(dir); SetFileName(name); SetApplication(app); SetActive(true);
// then every WriteEntry appends one line to <dir>/<name>.log (file format: ProtocolFormat.h,
// docs/protocol.md). Each entry is flushed and synced to the disk before WriteEntry returns,
// so what the protocol says survives a crash of the program right after. Before
// SetActive(true) (and after SetActive(false)) entries are not recorded.
//
// Every run gets a file of its own, created new: two runs that start in the same second (same
// name) never share one; the later one writes to <dir>/<name>_2.log, then _3 and so on. The file
// is readable by its owner only (Linux: mode 0600; Windows: the file's own access list), or also
// by the owner's group (0640; the user's primary group) when the suite's main settings file says
// GruppeDarfLesen=1 in section [Protokoll]: it holds client ids and employee ids (ProtocolFile.h).
//
// A directory that is missing or not writable, or a file that cannot be created, raises a
// VbError with a German text that names it, at set-up; a failed write raises one that names the
// cause (error 61 "Auf dem Datenträger ist nicht genug Speicherplatz" for a full disk) and leaves
// no part of the entry in the file. An entry is never lost without an error.
class IAEProtokoll {
public:
    virtual ~IAEProtokoll() = default;
    virtual void SetDirectory(const QString &directory) = 0;
    virtual void SetFileName(const QString &fileName) = 0; // without extension
    virtual void SetApplication(const QString &application) = 0;
    virtual void SetActive(bool active) = 0;
    // kind 1, 2 or 3; texts: the seven texts 0 to 6 (fewer are filled up with empty ones).
    virtual void WriteEntry(qint32 kind, const QStringList &texts) = 0;
    // Opens the viewer of this protocol with the caption given (ProtocolDisplay.h); never waits
    // for it.
    virtual void ShowProtocol(const QString &application, const QString &caption) = 0;

    static std::unique_ptr<IAEProtokoll> createDefault();
};

class AEProtokollClass : public IAEProtokoll {
public:
    static constexpr const char *Extension = ".log";

    AEProtokollClass();
    ~AEProtokollClass() override;

    void SetDirectory(const QString &directory) override;
    void SetFileName(const QString &fileName) override;
    void SetApplication(const QString &application) override;
    void SetActive(bool active) override;
    void WriteEntry(qint32 kind, const QStringList &texts) override;
    void ShowProtocol(const QString &application, const QString &caption) override;

    // The file of this run: the one created at activation (see above), before that the one that
    // the set-up names (empty until directory and file name are set).
    QString filePath() const;
    bool isActive() const;
    const QString &application() const { return m_application; }

    // The rights of a protocol file, which what is exported from it (CSV, PDF) gets as well.
    static QFileDevice::Permissions filePermissions();
    // The cause of a failed file operation (an errno value) in the user's words.
    static QString fileErrorText(int error);

private:
    void open();
    void close();

    QString m_directory;
    QString m_fileName;
    QString m_application;
    QString m_created; // the file this object created (a reactivation appends to it)
    std::unique_ptr<ProtocolFile> m_file;
};

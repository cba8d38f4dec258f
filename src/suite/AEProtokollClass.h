#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <memory>

// The suite's protocol object (srvAEProtokoll.AEProtokollClass). Set up once per run:
//   SetDirectory(dir); SetFileName(name); SetApplication(app); SetActive(true);
// then every WriteEntry appends one line to <dir>/<name>.log (file format: ProtocolFormat.h,
// docs/protocol.md). Each entry is flushed and synced to the disk before WriteEntry returns,
// so what the protocol says survives a crash of the program right after. The file is opened
// for appending: two runs that start in the same second share the file name, and the entries
// of both stay. Before SetActive(true) (and after SetActive(false)) entries are not recorded.
//
// A directory that is missing or not writable, or a file that cannot be opened, raises a
// VbError with a German text that names it, at set-up; a failed write raises one as well. An
// entry is never lost without an error.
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

    // The file that the set-up names (empty until directory and file name are set).
    QString filePath() const;
    bool isActive() const { return m_file.isOpen(); }
    const QString &application() const { return m_application; }

private:
    void open();

    QString m_directory;
    QString m_fileName;
    QString m_application;
    QFile m_file;
};

// ROTEntrypoint: the online portal (the scheduler's heartbeat, client numbers into the portal's outbox).
#pragma once

#include <QString>
#include <QVector>
#include <memory>

// The online portal's entry object (QVR_Applications_Global_PortalCOM.ROTEntrypoint).
//
// The portal is reached through the suite database: the scheduler service writes a heartbeat
// row 'KSDScheduler' into dbo.tSchedulerStatus, and client numbers for the portal go into the
// outbox dbo.tPortalAusgang, one batch (Stapel, a new uuid) per send.
class IROTEntrypoint {
public:
    virtual ~IROTEntrypoint() = default;

    // True when the scheduler's heartbeat is recent: not older than the setting
    // SchedulerMaxAlterSekunden of section Sonderfunktion of the main settings file (default
    // 120 seconds), measured by the database server's clock. The arguments are filled in:
    //   state    1 reachable, 0 not
    //   ageSecs  age of the heartbeat in seconds, -1 when the scheduler never wrote one
    //   service  the service's name, "KSDScheduler"
    //   text     a German sentence that describes the state
    // A database failure raises a VbError (LastErrorSource names the operation).
    virtual bool CheckLmgIsReachable(qint16 &state, qint32 &ageSecs, QString &service, QString &text) = 0;
    // The source of the last error raised by this object; empty when none.
    virtual QString LastErrorSource() = 0;
    // Hands the client numbers to the portal. Answers the empty text when they were accepted
    // (also for an empty list, which sends nothing). Refusals come back as a German text and
    // write nothing: a number below 1 in the list, the scheduler not reachable. All numbers of
    // one call go into the outbox as one batch in one transaction (each number once); a
    // database failure rolls it back and raises a VbError.
    virtual QString SendMandanten(const QVector<qint32> &mandantNrn) = 0;

    static std::unique_ptr<IROTEntrypoint> createDefault();
};

class ROTEntrypoint : public IROTEntrypoint {
public:
    static constexpr qint32 DefaultMaxAgeSeconds = 120;

    bool CheckLmgIsReachable(qint16 &state, qint32 &ageSecs, QString &service, QString &text) override;
    QString LastErrorSource() override;
    QString SendMandanten(const QVector<qint32> &mandantNrn) override;

    // The age limit as the main settings file sets it (values below 1 and missing ones: 120).
    static qint32 maxAgeSeconds();

private:
    QString m_lastErrorSource;
};

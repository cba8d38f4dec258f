#include "widgets/OrderCard.h"

#include "grid/BrowserModel.h"

#include "db/DbConnection.h"
#include "errors/VbError.h"

#include <QDateTime>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <optional>

namespace {

const QString kSource = QStringLiteral("QVRkAuftragskarte.CAuftrag");

QPointer<OrderCardWindow> &lastOpened()
{
    static QPointer<OrderCardWindow> card;
    return card;
}

// The order with its office, client, employees and invoice. The id is bound, never written
// into the text.
const QString kOrderSql = QStringLiteral(
    "SELECT a.idAuftrag, kz.Ps_Nr AS KanzNr, kz.Ps_KurzName AS Kanzlei, ma.Ps_Nr AS ManNr, ma.Ps_KurzName AS Mandant, "
    "mi.Ps_Nr AS MitNr, mi.Ps_KurzName AS Mitarbeiter, a.dlAuftragArtNr, a.dcAuftragArt, a.dlAngelegenheitNr, "
    "a.dcAngelegenheit, a.dcAngelegenheitErweitert, a.diMonat, a.dlJahr, a.dlObjektNr, a.diLfdNr, a.dwGebuehr, "
    "a.diZustand, a.diAbrechArt, a.diBerechArt, r.dlRechnungNr, r.ddRechnungsDatum, a.ddAenderungAm, "
    "ae.Ps_KurzName AS GeaendertVon "
    "FROM tAuftrag a "
    "LEFT OUTER JOIN Person_v4 kz ON kz.Ps_Id = a.flKanzlei "
    "LEFT OUTER JOIN Person_v4 ma ON ma.Ps_Id = a.flMandant "
    "LEFT OUTER JOIN Person_v4 mi ON mi.Ps_Id = a.flMitarbeiter "
    "LEFT OUTER JOIN Person_v4 ae ON ae.Ps_Id = a.flMitarbLetzteAenderung "
    "LEFT OUTER JOIN tRechnung r ON r.idRechnung = a.flRechnung "
    "WHERE a.idAuftrag = ?");

QString numberAndName(const QVariant &nr, const QVariant &name)
{
    if (nr.isNull() && name.isNull())
        return QStringLiteral("–");
    return (nr.toString() + QLatin1Char(' ') + name.toString()).trimmed();
}

QString stateText(int state)
{
    switch (state) {
    case 10: return QStringLiteral("10 offen");
    case 20: return QStringLiteral("20 in Arbeit");
    case 40: return QStringLiteral("40 freigegeben");
    case 50: return QStringLiteral("50 fakturiert");
    case 60: return QStringLiteral("60 nie fakturiert");
    default: return QString::number(state);
    }
}

// The settlement and calculation kinds with what they mean where the program knows it: kind 7
// is the advance (flat fee), a calculation kind 0 means "without calculation", one ending in 7
// an advance.
QString settlementText(int kind) { return kind == 7 ? QStringLiteral("7 Vorschuss-Pauschale") : QString::number(kind); }

QString calculationText(int kind)
{
    if (kind <= 0)
        return QString::number(kind) + QStringLiteral(" ohne Berechnung");
    if (kind % 10 == 7)
        return QString::number(kind) + QStringLiteral(" Vorschuss");
    return QString::number(kind) + QStringLiteral(" mit Berechnung");
}

} // namespace

// --- the window ---------------------------------------------------------------------------------

OrderCardWindow::OrderCardWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("OrderCardWindow"));
    auto *outer = new QVBoxLayout(this);
    m_form = new QFormLayout;
    outer->addLayout(m_form);
    outer->addStretch();
    resize(520, 520);
}

void OrderCardWindow::addField(const QString &label, const QString &text)
{
    auto *edit = new QLineEdit(text, this);
    edit->setReadOnly(true);
    edit->setObjectName(QStringLiteral("field_") + label);
    edit->setCursorPosition(0);
    m_form->addRow(label + QLatin1Char(':'), edit);
    m_fields.append({label, edit});
}

void OrderCardWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString OrderCardWindow::value(const QString &label) const
{
    for (const auto &[name, edit] : m_fields)
        if (name == label)
            return edit->text();
    return {};
}

QStringList OrderCardWindow::labels() const
{
    QStringList all;
    for (const auto &field : m_fields)
        all << field.first;
    return all;
}

// --- the component ------------------------------------------------------------------------------

std::unique_ptr<ICAuftrag> ICAuftrag::createDefault() { return std::make_unique<CAuftrag>(); }

CAuftrag::~CAuftrag() { Terminate(); }

void CAuftrag::Initialize(QObject *reference, qint32 mode)
{
    m_reference = reference;
    m_mode = mode;
    m_initialized = true;
}

qint32 CAuftrag::GetParameterCount() { return ParameterCount; }

QVariant CAuftrag::ShowAuftrag(QVector<qint32> &parameters)
{
    if (parameters.size() <= OrderIdIndex)
        throw VbError(ErrNo::SubscriptOutOfRange,
                      QStringLiteral("Die Parameterliste der Auftragskarte hat kein Element 3 (Id des Auftrags)."),
                      kSource);
    const qint32 id = parameters.at(OrderIdIndex);
    if (id <= 0)
        throw VbError(ErrInvalidArgument,
                      QStringLiteral("Die Auftragskarte braucht die Id eines Auftrags; %1 ist keine.").arg(id),
                      kSource);

    QSqlDatabase db = DbConnection::openDefault(QStringLiteral("OrderCard"));
    const QString connection = db.connectionName();
    const bool postgres = DbConnection::isPostgres(db);
    auto *card = new OrderCardWindow;
    card->m_orderId = id;
    std::optional<VbError> failure;
    {
        QSqlQuery q = DbConnection::query(db);
        if (!q.prepare(DbConnection::adapt(db, kOrderSql))) {
            failure = DbConnection::toError(q.lastError(), postgres);
        } else {
            q.addBindValue(id);
            // Through the query: with ODBC its diagnostics carry the SQLSTATE (the driver's
            // error, QSqlError's native code, is only psqlODBC's own number).
            if (!q.exec()) {
                failure = DbConnection::toError(q);
            } else if (!q.next()) {
                failure =
                    q.lastError().isValid()
                        ? DbConnection::toError(q)
                        : VbError(ErrOrderNotFound,
                                  QStringLiteral("Der Auftrag mit der Id %1 ist nicht vorhanden.").arg(id), kSource);
            } else {
                auto v = [&](int i) { return q.value(i); };
                const int month = v(12).toInt();
                const QString period =
                    month > 0 ? QStringLiteral("%1/%2").arg(month, 2, 10, QLatin1Char('0')).arg(v(13).toInt())
                              : v(13).toString();
                QString invoice = QStringLiteral("–");
                if (!v(20).isNull())
                    invoice = v(20).toString() + QStringLiteral(" vom ")
                              + v(21).toDate().toString(QStringLiteral("dd.MM.yyyy"));
                QString changed = v(22).toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
                if (!v(23).isNull())
                    changed += QStringLiteral(" von ") + v(23).toString();

                card->addField(QStringLiteral("Auftrags-Id"), v(0).toString());
                card->addField(QStringLiteral("Kanzlei"), numberAndName(v(1), v(2)));
                card->addField(QStringLiteral("Mandant"), numberAndName(v(3), v(4)));
                card->addField(QStringLiteral("Mitarbeiter"), numberAndName(v(5), v(6)));
                card->addField(QStringLiteral("Auftragsart"), numberAndName(v(7), v(8)));
                card->addField(QStringLiteral("Angelegenheit"), numberAndName(v(9), v(10)));
                card->addField(QStringLiteral("Erweiterung"), v(11).toString());
                card->addField(QStringLiteral("Zeitraum"), period);
                card->addField(QStringLiteral("Objekt-Nr."), v(14).toString());
                card->addField(QStringLiteral("Lfd. Nr."), v(15).toString());
                card->addField(QStringLiteral("Gebühr"), BrowserModel::displayText(v(16).toDouble()));
                card->addField(QStringLiteral("Zustand"), stateText(v(17).toInt()));
                card->addField(QStringLiteral("Abrechnungsart"), settlementText(v(18).toInt()));
                card->addField(QStringLiteral("Berechnungsart"), calculationText(v(19).toInt()));
                card->addField(QStringLiteral("Rechnung"), invoice);
                card->addField(QStringLiteral("Letzte Änderung"), changed.trimmed());
                card->setWindowTitle(
                    QStringLiteral("Auftragskarte – Auftrag %1, %2").arg(id).arg(numberAndName(v(3), v(4))));
            }
        }
    }
    db = QSqlDatabase();
    DbConnection::close(connection);
    if (failure) {
        delete card;
        throw *failure;
    }
    card->show();
    m_cards.removeAll(nullptr);
    m_cards.append(card);
    lastOpened() = card;
    return QVariant(true);
}

void CAuftrag::Terminate()
{
    for (const QPointer<OrderCardWindow> &card : std::as_const(m_cards))
        if (card) {
            card->close();
            delete card.data(); // at once: the caller may be shutting down without an event loop
        }
    m_cards.clear();
    m_initialized = false;
}

OrderCardWindow *CAuftrag::lastOpenedCard() { return lastOpened().data(); }

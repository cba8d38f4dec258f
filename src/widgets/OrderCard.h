#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVector>
#include <QWidget>
#include <memory>

class QFormLayout;
class QLineEdit;

// The suite's order card (QVRkAuftragskarte.CAuftrag): opens a read-only window with one
// order's data. The caller hands a parameter array with the indices 0 to GetParameterCount();
// element 3 holds the id of the order, the others are not used here.
class ICAuftrag {
public:
    virtual ~ICAuftrag() = default;
    // reference: an object of the caller (may be null); mode: how the card is used (the
    // preview passes 2). Neither changes what the card shows.
    virtual void Initialize(QObject *reference, qint32 mode) = 0;
    // The highest index of the parameter array.
    virtual qint32 GetParameterCount() = 0;
    // Opens the card of the order in element 3. Raises VbError when the array is too short,
    // the id is not a valid one, the order does not exist or the database cannot be read.
    virtual QVariant ShowAuftrag(QVector<qint32> &parameters) = 0;
    // Closes the cards that are still open.
    virtual void Terminate() = 0;

    static std::unique_ptr<ICAuftrag> createDefault();
};

// One order card: a window of labelled, read-only fields. Never modal.
class OrderCardWindow : public QWidget {
    Q_OBJECT
public:
    explicit OrderCardWindow(QWidget *parent = nullptr);

    qint32 orderId() const { return m_orderId; }
    // The text shown beside a label ("Mandant", "Zustand" …); empty when there is no such field.
    QString value(const QString &label) const;
    QStringList labels() const;

protected:
    // Escape closes the card.
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class CAuftrag;
    void addField(const QString &label, const QString &text);

    QFormLayout *m_form = nullptr;
    QList<std::pair<QString, QLineEdit *>> m_fields;
    qint32 m_orderId = 0;
};

class CAuftrag : public ICAuftrag {
public:
    static constexpr qint32 ParameterCount = 10; // highest index of the parameter array
    static constexpr qint32 OrderIdIndex = 3;
    // The order id does not exist.
    static constexpr qint32 ErrOrderNotFound = -2147220990;
    // The parameter array holds no usable order id.
    static constexpr qint32 ErrInvalidArgument = 5;

    CAuftrag() = default;
    ~CAuftrag() override;

    void Initialize(QObject *reference, qint32 mode) override;
    qint32 GetParameterCount() override;
    QVariant ShowAuftrag(QVector<qint32> &parameters) override;
    void Terminate() override;

    bool initialized() const { return m_initialized; }
    qint32 mode() const { return m_mode; }
    // The card opened last by this object (null when none or closed).
    OrderCardWindow *lastCard() const { return m_cards.isEmpty() ? nullptr : m_cards.last().data(); }
    // The card opened last by any order card object of this process; for tests that cannot
    // reach the object itself.
    static OrderCardWindow *lastOpenedCard();

private:
    QList<QPointer<OrderCardWindow>> m_cards;
    QPointer<QObject> m_reference;
    qint32 m_mode = 0;
    bool m_initialized = false;
};

#include "support/ErrorOf.h"
#include "support/TestDatabase.h"

#include "errors/ComponentFactory.h"
#include "errors/VbError.h"
#include "grid/BrowserModel.h"
#include "widgets/OrderCard.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

QVector<qint32> paramsFor(ICAuftrag &card, qint32 orderId)
{
    QVector<qint32> p(card.GetParameterCount() + 1, 0);
    p[3] = orderId;
    return p;
}

VbError showError(CAuftrag &card, QVector<qint32> params)
{
    try {
        card.ShowAuftrag(params);
    } catch (const VbError &e) {
        return e;
    }
    ADD_FAILURE() << "ShowAuftrag raised no error";
    return VbError(0, {});
}

TEST(OrderCard, ShowsTheOrdersFieldsInANonModalReadOnlyWindow)
{
    TestDatabase db;
    auto created = ComponentFactory<ICAuftrag>::create();
    auto *card = dynamic_cast<CAuftrag *>(created.get());
    ASSERT_NE(card, nullptr);
    card->Initialize(nullptr, 2);
    EXPECT_GE(card->GetParameterCount(), 3);

    auto params = paramsFor(*card, 5006);
    EXPECT_EQ(card->ShowAuftrag(params), QVariant(true)); // returns at once: nothing modal

    OrderCardWindow *w = card->lastCard();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(CAuftrag::lastOpenedCard(), w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(w->orderId(), 5006);
    EXPECT_EQ(w->value("Auftrags-Id"), "5006");
    EXPECT_EQ(w->value("Kanzlei"), QStringLiteral("1 Müller & Söhne"));
    EXPECT_EQ(w->value("Mandant"), QStringLiteral("10101 Größl"));
    EXPECT_EQ(w->value("Mitarbeiter"), QStringLiteral("11 JBä"));
    EXPECT_EQ(w->value("Auftragsart"), QStringLiteral("100 Finanzbuchhaltung"));
    EXPECT_EQ(w->value("Angelegenheit"), QStringLiteral("1 Laufende Buchführung"));
    EXPECT_EQ(w->value("Zeitraum"), QStringLiteral("05/2024"));
    EXPECT_EQ(w->value("Gebühr"), QStringLiteral("250,00"));
    EXPECT_EQ(w->value("Gebühr"), BrowserModel::displayText(250.0)); // as the grid shows it
    EXPECT_EQ(w->value("Zustand"), QStringLiteral("40 freigegeben"));
    EXPECT_EQ(w->value("Abrechnungsart"), QStringLiteral("1"));
    EXPECT_EQ(w->value("Berechnungsart"), QStringLiteral("1 mit Berechnung"));
    EXPECT_EQ(w->value("Rechnung"), QStringLiteral("–"));
    EXPECT_TRUE(w->value("Letzte Änderung").startsWith(QStringLiteral("01.06.2024 09:00 von ")));
    for (QLineEdit *edit : w->findChildren<QLineEdit *>())
        EXPECT_TRUE(edit->isReadOnly());

    // Apostrophes and an invoice.
    auto p2 = paramsFor(*card, 5019);
    card->ShowAuftrag(p2);
    EXPECT_EQ(card->lastCard()->value("Angelegenheit"), QStringLiteral("1 Gutachten 'Übernahme'"));
    EXPECT_EQ(card->lastCard()->value("Mandant"), QStringLiteral("10106 O'Connor"));
    auto p3 = paramsFor(*card, 5001);
    card->ShowAuftrag(p3);
    EXPECT_TRUE(card->lastCard()->value("Rechnung").startsWith(QStringLiteral("2024001 vom 31.01.2024")));

    // Terminate closes every card it opened.
    QPointer<OrderCardWindow> first = w;
    card->Terminate();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(card->lastCard(), nullptr);
}

TEST(OrderCard, RefusesWhatItCannotShowWithAGermanError)
{
    TestDatabase db;
    CAuftrag card;
    card.Initialize(nullptr, 2);

    VbError unknown = showError(card, paramsFor(card, 4711));
    EXPECT_EQ(unknown.number(), CAuftrag::ErrOrderNotFound);
    EXPECT_EQ(unknown.description(), QStringLiteral("Der Auftrag mit der Id 4711 ist nicht vorhanden."));
    EXPECT_EQ(unknown.source(), QStringLiteral("QVRkAuftragskarte.CAuftrag"));

    EXPECT_EQ(showError(card, QVector<qint32>(3, 5006)).number(), ErrNo::SubscriptOutOfRange);
    EXPECT_EQ(showError(card, paramsFor(card, 0)).number(), CAuftrag::ErrInvalidArgument);
    EXPECT_EQ(showError(card, paramsFor(card, -5)).number(), CAuftrag::ErrInvalidArgument);
    EXPECT_EQ(card.lastCard(), nullptr); // nothing opened
}

TEST(OrderCard, ADatabaseRefusalComesBackAsTheDriversError)
{
    TestDatabase db;
    db.exec(QStringLiteral("REVOKE SELECT ON dbo.tRechnung FROM ") + db.appRole());
    CAuftrag card;
    const VbError e = showError(card, paramsFor(card, 5006));
    // PostgreSQL's SQLSTATE has no number; SQL Server's error has one.
    if (!TestDatabase::tds()) {
        EXPECT_EQ(e.number(), ErrNo::Database);
    }
    EXPECT_TRUE(refusedForWantOfARight(e.description())) << e.description().toStdString();
    EXPECT_EQ(card.lastCard(), nullptr);
}

} // namespace

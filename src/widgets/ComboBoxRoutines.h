#pragma once

#include "service/BS0006ServiceBAS.h"

#include <QComboBox>

// The service module's combo-box routines on a real QComboBox: the item data is the entry's
// Qt::UserRole data, as the combo box's own itemData() reads it.
class ComboBoxItems : public ICboItems {
public:
    explicit ComboBoxItems(QComboBox *box) : m_box(box) {}
    int count() const override { return m_box->count(); }
    void addItem(const QString &text) override { m_box->addItem(text); }
    QVariant itemData(int index) const override { return m_box->itemData(index, Qt::UserRole); }
    void setItemData(int index, const QVariant &data) override { m_box->setItemData(index, data, Qt::UserRole); }
    void setCurrentIndex(int index) override { m_box->setCurrentIndex(index); }

private:
    QComboBox *m_box;
};

// A missing combo box is the module's error 91, as with the routines themselves.
inline void BS_mFuelleCombobox(QComboBox *cbo, const QVariantList &listData)
{
    ComboBoxItems items(cbo);
    BS_mFuelleCombobox(cbo ? &items : nullptr, listData);
}

inline void BS_mFindCboItemData(QComboBox *cbo, qint32 itemData)
{
    ComboBoxItems items(cbo);
    BS_mFindCboItemData(cbo ? &items : nullptr, itemData);
}

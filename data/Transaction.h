#pragma once

// A table transaction bound to a scope: begun on construction, rolled back
// when the scope is left without commit(), whether by return or by throw.
// A rollback that fails while the scope is already failing is swallowed, so
// the first error is the one reported.

#include "data/Table.h"

namespace data {

class Transaction {
public:
    explicit Transaction(Table &table) : m_table(table) { m_table.startTransaction(); }
    ~Transaction()
    {
        if (m_open) {
            try {
                m_table.rollback();
            } catch (...) {
            }
        }
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit()
    {
        m_table.commit();
        m_open = false;
    }

private:
    Table &m_table;
    bool m_open = true;
};

} // namespace data

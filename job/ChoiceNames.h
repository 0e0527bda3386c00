#pragma once

// The pickers show synods by name and funds by description; an export takes
// OrgIDs and Fund_Numbers. This is the one place where the one becomes the
// other, with the rules the window has always had.

#include "data/Table.h"
#include "job/Organisations.h"

#include <QList>
#include <QSet>
#include <QStringList>

// Each name's organisation: the first of the list with that name, compared
// without regard to case. A name not in the list (a synod now on the bottom
// level) has no id and brings nobody in. In the order of the names.
QList<qint32> SynodIds(const QStringList &names, const QList<Organisation> &organisations);

// Every fund whose description is one of the descriptions, compared without
// regard to case: two funds of one description are chosen together.
// funds: AWCBTABL, opened when closed.
QSet<qint32> FundNumbers(const QStringList &descriptions, data::Table &funds);

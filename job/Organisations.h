#pragma once

// The organisations the synod picker offers: every organisation of aworname
// above the bottom organisation level, in aworname's primary order.

#include "data/Table.h"

#include <QList>
#include <QString>
#include <QStringList>

struct Organisation {
    qint32 id = 0;   // OrgID
    QString name;
};

// organisations: aworname, open or not, on its primary index; levels:
// aworlvl on byParentID, closed (it is opened and closed again here). The
// bottom level is that of the last level in byParentID order; with no
// levels at all, every organisation is taken. aworname is left open and
// unfiltered.
QList<Organisation> LoadOrganisations(data::Table &organisations, data::Table &levels);

QStringList OrganisationNames(const QList<Organisation> &organisations);

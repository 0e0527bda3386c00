/*
 * Turns the pickers' names and descriptions into ids: synod names by a linear search of the
 * organisation list, fund descriptions by a walk over the whole funds table.
 */
#include "job/ChoiceNames.h"

QList<qint32> SynodIds(const QStringList &names, const QList<Organisation> &organisations)
{
    QList<qint32> ids;
    for (const QString &name : names) {
        for (const Organisation &o : organisations) {
            if (o.name.compare(name, Qt::CaseInsensitive) == 0) {
                ids.append(o.id);
                break;
            }
        }
    }
    return ids;
}

QSet<qint32> FundNumbers(const QStringList &descriptions, data::Table &funds)
{
    QSet<qint32> numbers;
    if (descriptions.isEmpty())
        return numbers;
    if (!funds.active())
        funds.open();
    funds.refresh();
    const data::Field number = funds.fieldByName(QStringLiteral("Fund_Number"));
    const data::Field description = funds.fieldByName(QStringLiteral("Fund_Description"));
    // Each fund row is tested against every description; the set folds repeated Fund_Numbers into
    // one.
    for (funds.first(); !funds.eof(); funds.next())
        if (descriptions.contains(description.asString(), Qt::CaseInsensitive))
            numbers.insert(number.asInteger());
    return numbers;
}

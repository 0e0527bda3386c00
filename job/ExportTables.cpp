#include "job/ExportTables.h"

#include "data/Catalogue.h"

OwnExportTables::OwnExportTables()
{
    using namespace data::catalogue;
    bindToData(organizations, kOrganizations);
    bindToData(people, kPeople);
    bindToData(funds, kFunds);
    bindToData(gifts, kGifts, kCBTax);
    bindToData(extract, kExtractTable);
    // The extract is ours alone and rebuilt at every export: no syncing, and
    // a page cache big enough for the writers' walk in Sort_Index order.
    extract.setScratch(true);
}

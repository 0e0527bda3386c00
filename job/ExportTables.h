#pragma once

// The table components an export works on. Their owner binds them to the
// data alias and keeps them: the main window has its own, under their form
// names; OwnExportTables binds a set for a program without a window.

#include "data/Table.h"

struct ExportTables {
    data::Table &organizations;   // aworname, primary index
    data::Table &people;          // awpeindv, primary index
    data::Table &funds;           // AWCBTABL, primary index
    data::Table &gifts;           // AWCBDET1 on CBTax
    data::Table &extract;         // this copy's extract table (see ExtractClaim)
};

class OwnExportTables {
public:
    OwnExportTables();
    OwnExportTables(const OwnExportTables &) = delete;
    OwnExportTables &operator=(const OwnExportTables &) = delete;

    data::Table organizations;
    data::Table people;
    data::Table funds;
    data::Table gifts;
    data::Table extract;

    ExportTables tables() { return {organizations, people, funds, gifts, extract}; }
};

#pragma once

// Ctrl+C and SIGTERM, turned into a request that the run stop cleanly: no
// partial file, the old one as it was, the extract table removed. The
// handler only notes the request; the run looks at it between rows.

class Interruption {
public:
    // Catches SIGINT and SIGTERM for as long as it lives.
    Interruption();
    ~Interruption();
    Interruption(const Interruption &) = delete;
    Interruption &operator=(const Interruption &) = delete;

    static bool requested();
};

#pragma once

// Ctrl+C and SIGTERM, turned into a request that the run stop cleanly: no
// partial file, the old one as it was, the extract table removed. The
// handler only notes the request; the run looks at it between rows.

class Interruption {
public:
    // Catches SIGINT and SIGTERM from now until the process ends: a signal
    // that comes after the run has put its file in place must not kill the
    // process, which would report an interruption for a complete file.
    Interruption();
    Interruption(const Interruption &) = delete;
    Interruption &operator=(const Interruption &) = delete;

    static bool requested();
};

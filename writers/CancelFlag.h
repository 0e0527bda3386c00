#pragma once

// The cancel flag of an export: set when the running export is to stop, or
// has stopped, without a complete file.
//
// Set by the main window's Cancel button, by a No to the overwrite question
// and by leaving the save dialog without saving. Cleared when an export
// starts and by the overwrite question when the file may be written (a Yes,
// or no file there). Tested by the builder before each contributor and each
// gift line, by the writers before each record, and by the window when the
// export ends, to choose its closing message.
//
// The window keeps one for its exports and hands it to the export job: it
// keeps its value from one export to the next until the next export clears
// it. The builder and the writers hold a reference to it for the length of
// an export only.
class CancelFlag {
public:
    CancelFlag() = default;
    CancelFlag(const CancelFlag &) = delete;
    CancelFlag &operator=(const CancelFlag &) = delete;

    bool isSet() const { return m_set; }
    void set() { m_set = true; }
    void clear() { m_set = false; }
    void setValue(bool value) { m_set = value; }

private:
    bool m_set = false;
};

#pragma once
// A hand-held scanner on the sale screen. A scanner types what it reads as keys, then Enter:
// a ticket code (printing/ticket_code.h) arrives as a burst of digits far faster than anyone
// types. On the sale screen digits go into the number and amount fields and Enter records the
// entry, so a scanned ticket would become a play: the screen watches for the burst and, at
// its Enter, puts its fields back as they were before the burst and records nothing. The code
// holds digits only, so it never reaches the letter commands or "+".
//
// A burst is a run of digit keys each within MaxGapMs of the one before; it is a scan when
// Enter follows within MaxGapMs of its last digit and it held at least MinDigits digits: well
// over what the number and amount fields take together (12), typed at a speed no operator
// reaches, and fewer than any ticket code has (30). Digits the window system reports as the
// keyboard's own repeats count like any other: a scanner's runs of one digit ("0000" in every
// code) come that fast and are reported so (X11 takes a key pressed again within 10 ms of its
// release for a repeat). A held digit key is no scan all the same, as nobody presses Enter
// within MaxGapMs of the last repeat.
//
//   ScanBurst burst;
//   if (burst.digit(ms, c)) snapshot = fields;   // a burst starts: remember the fields
//   if (burst.enter(ms)) fields = snapshot;       // a scan ends: forget what it typed
//
// A ticket field uses the digits themselves: the scan is what the scanner read, whatever the
// field held before it (a proposed desk, the last ticket looked up) or where its cursor stood.

#include <QString>
#include <QtGlobal>

namespace zentavo {

class ScanBurst {
public:
    static constexpr quint64 MaxGapMs = 50;
    static constexpr int MinDigits = 20;

    // The digit key `digit` at `ms` (the key event's time stamp). True when it starts a new burst.
    bool digit(quint64 ms, QChar digit);
    // Enter at `ms`: true when it ends a scan. Either way the burst is over.
    bool enter(quint64 ms);
    // Any other key ends the burst.
    void other();

    // The digits of the scan the last enter() ended, in the order typed; empty when it ended none.
    const QString& scanned() const { return scanned_; }

private:
    QString digits_;
    QString scanned_;
    quint64 last_ = 0;
};

} // namespace zentavo

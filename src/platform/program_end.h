#pragma once
// Ending the program.
//
// end() never returns control to the event loop by itself: it asks the program to stop, and
// the caller must return at once (and its callers too) without touching anything else. The
// real one quits every running event loop, so dialogs opened afterwards return at once and
// main() leaves with the code; the test one only records it.

namespace zentavo {

class ProgramEnd {
public:
    virtual ~ProgramEnd() = default;

    // The first call decides the exit code; later calls change nothing.
    void end(int exitCode = 0) {
        if (ended_) return;
        ended_ = true;
        exitCode_ = exitCode;
        stop(exitCode);
    }
    bool ended() const { return ended_; }
    int exitCode() const { return exitCode_; }

protected:
    virtual void stop(int exitCode) = 0;

private:
    bool ended_ = false;
    int exitCode_ = 0;
};

// Quits the application's event loops (main() returns the code).
class ApplicationEnd : public ProgramEnd {
protected:
    void stop(int exitCode) override;
};

// For tests: ended() and exitCode() tell whether and how the program would have ended.
class FakeProgramEnd : public ProgramEnd {
protected:
    void stop(int) override {}
};

} // namespace zentavo

// A small Hayes modem for the tests: the far end of a PTY pair, answering
// the door on a `serial:` line from a thread of its own. A PTY has no modem
// lines, so this module also answers the modem-line requests (TIOCMGET,
// TIOCMBIS, TIOCMBIC) for its PTY, as a serial card with this modem behind
// it would: DTR and RTS are what the door set, DCD is this modem's carrier,
// CTS is always up. Linking it into a test program interposes ioctl there.
//
// Commands end with CR and are answered in verbose form ("\r\nOK\r\n"):
// AT... gives OK; ATD... dials and gives CONNECT 14400 with carrier, or NO
// CARRIER or BUSY (or nothing) as the test asks; ATH/ATH0 and a dropped DTR
// hang up. With carrier, bytes are data for the caller and not commands.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tvtest {

enum class DialOutcome { Connect, NoCarrier, Busy, NoAnswer };

class HayesModem {
public:
    HayesModem();    // opens the PTY pair and starts answering
    ~HayesModem();   // stops and closes it
    HayesModem(const HayesModem&) = delete;
    HayesModem& operator=(const HayesModem&) = delete;

    bool ok() const { return master_ >= 0; }
    // The door's side: "serial:" followed by this is its TV_COMn setting.
    const std::string& device() const { return slave_; }

    void SetSilent(bool silent) { silent_ = silent; }     // answers nothing at all
    void SetDialOutcome(DialOutcome outcome) { outcome_ = int(outcome); }
    // A caller already connected (carrier up) as the door starts.
    void SetConnected(bool on);

    bool carrier() const;
    bool dtr() const;
    int hangUps() const;   // calls ended by ATH or by a dropped DTR
    int dials() const { return dials_; }
    // Every byte the door sent.
    std::string received() const;
    // Waits up to ms (host time) until the received bytes hold text.
    bool AwaitReceived(const std::string& text, int ms) const;
    // Host milliseconds (CLOCK_MONOTONIC) at which each read of them came.
    std::vector<int64_t> arrivalTimes() const;

    // Keeping up with a door on virtual time (its clock stands still while
    // it waits for this modem, which runs on host time):
    // bytes taken in and handled (answers written) so far.
    uint64_t processed() const { return processed_; }
    // Waits up to ms (host time) until processed() reaches bytes.
    bool AwaitProcessed(uint64_t bytes, int ms) const;
    // Answers written so far.
    uint64_t answers() const { return answers_; }
    // Waits up to ms (host time) until the door's side of the PTY has input
    // to read (the kernel moves what this modem wrote there on its own time).
    bool AwaitDoorInput(int ms) const;

private:
    void Run();
    void Command(const std::string& line);
    void Answer(const char* text);
    void HangUp();

    int master_ = -1;
    std::string slave_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> silent_{false};
    std::atomic<int> outcome_{int(DialOutcome::Connect)};
    std::atomic<int> dials_{0};
    std::atomic<uint64_t> processed_{0};
    std::atomic<uint64_t> answers_{0};
    std::string line_;            // command being typed
    mutable std::mutex mutex_;    // guards the record below
    std::string received_;
    std::vector<int64_t> arrivalTimes_;
};

}  // namespace tvtest

// The door's only road to the serial port, in the manner of the FOSSIL
// driver's functions: open and close, line setting, DTR, purge, status,
// transmit and receive.
#ifndef TORNELLE_PORT_FOSSIL_PORT_H_
#define TORNELLE_PORT_FOSSIL_PORT_H_

#include <cstdint>
#include <string_view>

#include "run/run.h"

namespace tornelle {

/// The device PORTDEVICE names, or /dev/ttyS<PORT> without it.
std::string PortDeviceName(const DoorConfig& config);
/// The line setting byte for a caller's rate (8N1 always).
uint16_t LineSettingFor(uint16_t baud_rate);
/// Bits per second of a line setting byte; 0 keeps the port's speed.
int LineSettingRate(uint16_t line_setting);

/// Opens the port; when it cannot be opened the run ends as NO FOSSIL.
void OpenPort(Run& run);
/// Ends a remote run whose port cannot report carrier (a pipe, a socket, a
/// pseudo-terminal), where no call-back could be proven; the subject names
/// the port and what it is. Local runs and ports with carrier go on.
void RefuseLineWithoutCarrier(Run& run);
/// Releases the port without touching DTR. Safe when not open.
void ClosePort(Run& run);
/// Applies LineSetting.
void SetBaudRate(Run& run);
/// Once what was sent has reached the line (or could not, within a few
/// seconds): DTR down, 1 second, DTR up, 1 second. Nothing on a line
/// without modem lines, where no DTR could drop.
void HangUp(Run& run);
/// Throws away what was received and not yet read.
void PurgeInput(Run& run);
/// Waits until the transmitter is empty (not once a local run's port has
/// stalled).
void DrainOutput(Run& run);
/// Waits until what was sent has reached the far end of the line: left the
/// buffer, and arrived behind a relay. Gives up after a few seconds without
/// progress; serves no hot key and never ends the run (endings use it).
void DeliverOutput(Run& run);
/// Ends the run as a lost carrier when carrier is gone (not in local mode).
void CheckCarrier(Run& run);
/// One byte into the transmit buffer; false when it is full.
bool TransmitChar(Run& run, uint8_t ch);
/// Every character to the port, waiting while the buffer is full.
void SendModem(Run& run, std::string_view text);
/// One byte to the port, waiting while the buffer is full (and, with
/// `check_carrier`, testing carrier between tries). When the port takes
/// nothing for a minute, a remote run ends as a lost carrier and a local run
/// gets false: the caller drops the rest of its output, and from then on
/// every byte the port does not take at once gets false without a wait.
bool TransmitWaiting(Run& run, uint8_t ch, bool check_carrier);
/// The whole text to the port: in one block while the buffer takes it; a
/// refused byte waits as TransmitWaiting does, and the rest follows in a
/// block again. False when a local run's port stalled and the rest was
/// dropped.
bool TransmitText(Run& run, std::string_view text, bool check_carrier);
/// The next received byte left waiting, or -1.
int PeekChar(Run& run);
/// Takes the next received byte.
uint8_t ReceiveChar(Run& run);

}  // namespace tornelle

#endif  // TORNELLE_PORT_FOSSIL_PORT_H_

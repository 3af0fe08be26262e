/*
 * Carries the port switch's requests to the UART routines, each given the run and a port. Opening
 * and closing use the port passed in; the other calls read the run's current port number afresh,
 * so they follow the switch.
 */
#include "serial/internal_port_driver.h"

#include "run.h"
#include "serial/uart_driver.h"

namespace quorvix {

std::uint8_t InternalPortDriver::port() const {
  return run_.serial.portNumber;
}

bool InternalPortDriver::Open(std::uint8_t port) {
  UartCloseAll(run_);
  const Text255 problem = UartWiringProblem(run_, port);
  // A wiring problem is only reported: the open still goes ahead, and its result alone is
  // returned.
  if (!problem.empty()) run_.machine.ConsoleWriteLine(problem);
  return UartOpen(run_, port, run_.serial.inBufferSize, run_.serial.outBufferSize);
}

void InternalPortDriver::SetSpeed(std::int32_t bitsPerSecond) {
  UartSetParams(run_, port(), bitsPerSecond, 8, 'N', 1);
}

void InternalPortDriver::SendByte(std::uint8_t b) {
  const std::uint8_t p = port();
  // The wait is set up only if this first test finds the line held, so a ready line goes straight
  // to the write.
  if (UartCtsLow(run_, p) || UartTransmitterBusy(run_, p)) {
    UartWait wait(run_, p);
    while (UartCtsLow(run_, p) || UartTransmitterBusy(run_, p)) {
      if (!UartCarrier(run_, p)) return;  // carrier lost: the byte is dropped
      if (!wait.Pass()) return;
    }
  }
  UartWriteByte(run_, p, b);
}

std::uint8_t InternalPortDriver::ReceiveByte() {
  return UartReadByte(run_, port());
}

bool InternalPortDriver::Carrier() {
  return UartCarrier(run_, port());
}

bool InternalPortDriver::DataWaiting() {
  const std::uint8_t p = port();
  // Keeps p - 1 within the port table: port 0 would index -1.
  if (p < 1 || p > 4) return false;  // no such port, no ring
  return UartReceiveRoom(run_, p) != run_.uart.uartPorts[p - 1].receiveSize;
}

void InternalPortDriver::DrainOutput() {
  UartWaitForClear(run_, port());
}

void InternalPortDriver::PurgeOutput() {
  UartPurge(run_, port(), 'O');
}

void InternalPortDriver::Close(std::uint8_t port) {
  UartClose(run_, port);
}

}  // namespace quorvix

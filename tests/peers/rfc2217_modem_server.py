#!/usr/bin/python3
"""pyserial's RFC 2217 server in front of a modem played here, for the
tests of what reaches a modem before DTR drops.

The server is the Redirector of python3-serial's own example
(examples/rfc2217_server.py), as a sysop would run it; with --in-order its
writer hands every data byte to the device before it carries out the
command after it, for a relay that sits in front of this one.

The device takes bytes at its line rate, as a UART does, while a DTR change
applies at once. Carrier is up from the start (a caller is on line) and
drops with DTR (a modem set to &D2); the caller answers the menu, the
long-distance question and the call-back announcement.

Listens on 127.0.0.1 (any free port, printed on stdout), serves one
connection, and writes to RECORD as things happen: "data HEX" for every
write to the device, and "dtr ON UNSENT" for every DTR change, UNSENT being
how many bytes written had not yet left the device.
"""

import argparse
import importlib.util
import math
import socket
import threading
import time

import serial

EXAMPLE = '/usr/share/doc/python3-serial/examples/rfc2217_server.py'
ANSWERS = [(b'Select a Phone Number or Option: ', b'1\r'), (b'<Y/N>', b'N\r'),
           (b'Press <ENTER>.', b'\r')]
THINK = 0.3  # seconds between a prompt and its answer


class Modem:
    """The serial device as PortManager and the Redirector use it."""

    def __init__(self, rate, record):
        self.baudrate = rate
        self.bytesize = serial.EIGHTBITS
        self.parity = serial.PARITY_NONE
        self.stopbits = serial.STOPBITS_ONE
        self.xonxoff = False
        self.rtscts = False
        self.break_condition = False
        self.timeout = 0.2
        self.rts = True
        self.cts = True
        self.dsr = True
        self.ri = False
        self.cd = True
        self._dtr = True
        self._record = record
        self._lock = threading.Condition()
        self._busy_until = 0.0
        self._written = b''
        self._searched = 0
        self._typed = bytearray()

    def _note(self, line):
        self._record.write(line + '\n')
        self._record.flush()

    def write(self, data):
        with self._lock:
            now = time.monotonic()
            self._busy_until = max(self._busy_until, now) + len(data) * 10 / self.baudrate
            self._note('data ' + bytes(data).hex())
            self._written += data
            self._answer()
        return len(data)

    def _answer(self):
        if not ANSWERS:
            return
        prompt, keys = ANSWERS[0]
        found = self._written.find(prompt, self._searched)
        if found < 0:
            return
        ANSWERS.pop(0)
        self._searched = found + len(prompt)
        threading.Timer(THINK, self._type, (keys,)).start()

    def _type(self, keys):
        with self._lock:
            self._typed += keys
            self._lock.notify_all()

    @property
    def dtr(self):
        return self._dtr

    @dtr.setter
    def dtr(self, on):
        with self._lock:
            left = self._busy_until - time.monotonic()
            unsent = math.ceil(left * self.baudrate / 10) if left > 0 else 0
            self._note('dtr {} {}'.format(int(bool(on)), unsent))
            self._dtr = bool(on)
            if not on:
                self.cd = False

    @property
    def in_waiting(self):
        with self._lock:
            return len(self._typed)

    def read(self, size=1):
        with self._lock:
            if not self._typed:
                self._lock.wait(self.timeout)
            taken = bytes(self._typed[:size])
            del self._typed[:size]
            return taken

    def reset_input_buffer(self):
        with self._lock:
            self._typed.clear()

    def reset_output_buffer(self):
        pass


def redirector_classes():
    """The example's Redirector, and one that keeps the order of the stream."""
    spec = importlib.util.spec_from_file_location('rfc2217_example', EXAMPLE)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)

    class InOrderRedirector(module.Redirector):
        def writer(self):
            while self.alive:
                try:
                    data = self.socket.recv(1024)
                except OSError:
                    break
                if not data:
                    break
                for byte in self.rfc2217.filter(data):
                    self.serial.write(byte)
            self.stop()

    return module.Redirector, InOrderRedirector


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('record')
    parser.add_argument('--in-order', action='store_true')
    parser.add_argument('--rate', type=int, default=2400)
    args = parser.parse_args()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(('127.0.0.1', 0))
    listener.listen(1)
    print(listener.getsockname()[1], flush=True)
    connection, _ = listener.accept()
    connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    example, in_order = redirector_classes()
    with open(args.record, 'w') as record:
        redirector = (in_order if args.in_order else example)(Modem(args.rate, record), connection)
        redirector.shortcircuit()
    connection.close()


if __name__ == '__main__':
    main()

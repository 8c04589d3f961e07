#!/usr/bin/python3
"""A real RFC 2217 peer for the network serial port tests.

Serves python3-serial's PortManager in front of a loop:// port (what is
sent comes back, carrier always present) on 127.0.0.1, one connection at a
time. Prints the chosen TCP port on stdout, then serves until killed.
With -v, PortManager's own log goes to stderr.
"""

import logging
import socket
import sys
import threading
import time

import serial
import serial.rfc2217


def serve(port, connection, verbose):
    lock = threading.Lock()

    class Writer:
        def write(self, data):
            with lock:
                connection.sendall(data)

    manager = serial.rfc2217.PortManager(
        port, Writer(), logger=logging.getLogger('rfc2217') if verbose else None)
    alive = [True]

    def serial_to_network():
        while alive[0]:
            data = port.read(port.in_waiting or 1)
            if data:
                Writer().write(b''.join(manager.escape(data)))

    def poll_lines():
        while alive[0]:
            time.sleep(0.2)
            manager.check_modem_lines()

    for target in (serial_to_network, poll_lines):
        threading.Thread(target=target, daemon=True).start()
    try:
        while True:
            data = connection.recv(1024)
            if not data:
                break
            port.write(b''.join(manager.filter(data)))
    except OSError:
        pass
    alive[0] = False


def main():
    verbose = '-v' in sys.argv[1:]
    logging.basicConfig(level=logging.DEBUG if verbose else logging.WARNING, stream=sys.stderr)
    port = serial.serial_for_url('loop://', timeout=0.1)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(('127.0.0.1', 0))
    listener.listen(1)
    print(listener.getsockname()[1], flush=True)
    while True:
        connection, _ = listener.accept()
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        serve(port, connection, verbose)
        connection.close()


if __name__ == '__main__':
    main()

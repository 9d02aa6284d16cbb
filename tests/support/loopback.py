"""Loopback helpers of the process tests: free server ports and one-line requests."""

import random
import socket


def free_pair():
    """A port P with P + 1 also free on loopback, below the kernel's ephemeral range: above an odd
    port the system hands out, the even one is the kind outgoing connections take, and closed ones
    of parallel tests hold most of those."""
    for _ in range(1000):
        port = random.randrange(20000, 32000)
        first, second = socket.socket(), socket.socket()
        try:
            first.bind(("127.0.0.1", port))
            second.bind(("127.0.0.1", port + 1))
            return port
        except OSError:
            continue
        finally:
            first.close()
            second.close()
    raise RuntimeError("no free pair of loopback ports")


def request(port, line, timeout):
    """One request on a new connection; the reply's lines up to the STAT line."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(line.encode("cp1252") + b"\r\n")
        got = b""
        while b"STAT\xa6" not in got or not got.endswith(b"\r\n"):
            chunk = s.recv(65536)
            if not chunk:
                break
            got += chunk
    return got.decode("cp1252").split("\r\n")

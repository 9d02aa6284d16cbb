"""Loopback helpers of the process tests: free server ports, the real server started headless on
them, and one-line requests."""

import os
import random
import select
import socket
import subprocess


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


def start_headless_server(binary, config, timeout, port=None):
    """The server binary, headless on config (its Halcyon.cfg written by the caller), on a free port
    pair, or on port's pair when given (a server started again where the tills look for it):
    (process, port) once it says where it serves, or None after five tries. Its standard output is a
    pipe the caller closes."""
    fixed = port
    for _ in range(5):
        port = fixed or free_pair()
        env = dict(os.environ, NORVIK_PORT_BASE=str(port))
        env.pop("NORVIK_HOME", None)
        proc = subprocess.Popen([binary, "--headless", "--config-dir", config], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        # It says where it serves once both ports listen; a port in use ends it instead.
        said = b""
        fd = proc.stdout.fileno()
        while b"Serving " not in said or not said.endswith(b"\n"):
            ready, _, _ = select.select([fd], [], [], timeout)
            chunk = os.read(fd, 4096) if ready else b""
            if not chunk:
                break
            said += chunk
        if b"Serving " in said and said.endswith(b"\n"):
            return proc, port
        proc.kill()
        proc.wait()
        proc.stdout.close()
    return None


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

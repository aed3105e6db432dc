"""Connects to the line server on 127.0.0.1, sends three lines and prints the first answer."""
import socket
import sys
import time

port = int(sys.argv[1])
deadline = time.monotonic() + 20
while True:
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=5)
        break
    except OSError:
        if time.monotonic() > deadline:
            sys.exit("client: the server did not listen")
        time.sleep(0.05)
s.sendall(b"starboard engine 80%\r\nport engine 75%\nrudder 5 degrees\r\n")
answer = b""
while b"\r\n" not in answer:
    chunk = s.recv(1024)
    if not chunk:
        break
    answer += chunk
print("client: the server answered", repr(answer.split(b"\r\n")[0].decode()))
s.close()

#!/usr/bin/python3
"""A loopback SMTP server for the mail tests and the mail scene.

Listens on 127.0.0.1 (a free port unless --port is given), prints "READY <port>" and then
one JSON line per received mail. With --user and --password it offers AUTH LOGIN without
TLS and accepts only that login. --refuse ADDRESS answers RCPT TO for that address with 550.
It stops when its standard input closes.

A mail line is "MAIL" followed by fields "key=value", each value in Base64 so that a line
holds no space but between fields: from, rcpt (one per recipient), login, raw (the data as
received, transparency removed), subject, to, multipart ("1" or "0"), body (the text part,
decoded), and per attachment, in order, att_name, att_type and att_data (decoded bytes).
"""
import argparse
import asyncio
import base64
import email
import email.policy
import logging
import sys
import threading

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Store:
    def __init__(self, refused, pretty):
        self.refused = set(refused)
        self.pretty = pretty

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.refused:
            return "550 5.1.1 recipient refused"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content or envelope.content
        message = email.message_from_bytes(raw, policy=email.policy.compat32)
        record = {
            "from": envelope.mail_from,
            "rcpts": envelope.rcpt_tos,
            "login": session.auth_data if isinstance(session.auth_data, str) else None,
            "raw": raw,
            "subject": message.get("Subject"),
            "to": message.get("To"),
            "multipart": message.is_multipart(),
            "body": None,
            "attachments": [],
        }
        if message.is_multipart():
            for part in message.get_payload():
                if part.get_filename():
                    record["attachments"].append({
                        "filename": part.get_filename(),
                        "content_type": part.get_content_type(),
                        "data": part.get_payload(decode=True) or b"",
                    })
                elif record["body"] is None:
                    record["body"] = part.get_payload(decode=True).decode("latin-1")
        else:
            record["body"] = message.get_payload(decode=True).decode("latin-1")
        sys.stdout.write((pretty_lines(record) if self.pretty else mail_line(record)) + "\n")
        sys.stdout.flush()
        return "250 Message accepted"


def b64(value):
    if isinstance(value, str):
        value = value.encode("latin-1")
    return base64.b64encode(value or b"").decode("ascii")


def mail_line(record):
    fields = [("from", record["from"])] + [("rcpt", r) for r in record["rcpts"]]
    fields += [(key, record[key]) for key in ("login", "subject", "to", "body")]
    fields += [("raw", record["raw"]), ("multipart", "1" if record["multipart"] else "0")]
    for a in record["attachments"]:
        fields += [("att_name", a["filename"]), ("att_type", a["content_type"]),
                   ("att_data", a["data"])]
    return "MAIL " + " ".join("%s=%s" % (key, b64(value)) for key, value in fields)


def main():
    logging.getLogger("mail.log").setLevel(logging.ERROR)  # the library warns on its own use of login_data
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--pretty", action="store_true", help="print mails for people, not JSON")
    args = parser.parse_args()

    handler = Store(args.refuse, args.pretty)

    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and args.user is not None and
              auth_data.login.decode("latin-1") == args.user and
              auth_data.password.decode("latin-1") == args.password)
        # handled=False: a refused login gets the standard 535 reply.
        return AuthResult(success=ok, handled=False, auth_data=auth_data.login.decode("latin-1") if ok else None)

    def factory():
        if args.user is None:
            return SMTP(handler, hostname="mail.test", decode_data=False)
        return SMTP(handler, hostname="mail.test", decode_data=False, authenticator=authenticate,
                    auth_require_tls=False, auth_exclude_mechanism=["PLAIN"])

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(factory, "127.0.0.1", args.port))
    port = server.sockets[0].getsockname()[1]
    sys.stdout.write("READY %d\n" % port)
    sys.stdout.flush()

    def wait_for_stdin_end():
        sys.stdin.read()
        loop.call_soon_threadsafe(loop.stop)

    threading.Thread(target=wait_for_stdin_end, daemon=True).start()
    try:
        loop.run_forever()
    finally:
        server.close()
        loop.run_until_complete(server.wait_closed())
        loop.close()


def pretty_lines(record):
    """A short account of one mail, for people."""
    lines = ["mail from <%s> to %s" % (record["from"], ", ".join("<%s>" % r for r in record["rcpts"])),
             "  subject: %s" % record["subject"],
             "  body: %r" % record["body"]]
    for a in record["attachments"]:
        lines.append("  attachment %s (%s): %d bytes: %r" % (a["filename"], a["content_type"], len(a["data"]),
                                                            a["data"][:60]))
    return "\n".join(lines)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""A loopback SMTP server for the mail tests, on Debian's aiosmtpd.

Prints "PORT <n>" once it listens (127.0.0.1 and a free port unless --host and --port
say). Into --dir it writes every mail that arrives (mail-<n>.json: sender, recipients,
content, whether TLS carried it) and a raw log (raw.log) of every byte the server
received, one line per piece, "plain " or "tls " in front, so a test can see what crossed
the wire before an upgrade.
"""
import argparse
import asyncio
import json
import os
import socket
import ssl

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

args = None


class RecordingSMTP(SMTP):
    def data_received(self, data):
        tls = args.implicit_tls or self._tls_protocol is not None
        with open(os.path.join(args.dir, "raw.log"), "ab") as log:
            log.write(b"tls " if tls else b"plain ")
            log.write(repr(data).encode() + b"\n")
        super().data_received(data)


class Handler:
    count = 0

    async def handle_DATA(self, server, session, envelope):
        Handler.count += 1
        mail = {
            "from": envelope.mail_from,
            "to": envelope.rcpt_tos,
            "content": envelope.content.decode("utf-8", "replace"),
            "tls": args.implicit_tls or session.ssl is not None,
            "login": session.auth_data.login.decode() if session.auth_data else None,
        }
        path = os.path.join(args.dir, "mail-%d.json" % Handler.count)
        with open(path + ".part", "w") as out:
            json.dump(mail, out)
        os.rename(path + ".part", path)
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    user, password = args.auth.split(":", 1)
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == user.encode() \
        and auth_data.password == password.encode()
    return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)


def tls_context():
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    return context


async def serve():
    loop = asyncio.get_running_loop()
    if args.mode == "stall":  # accepts, then never says a word
        server = await loop.create_server(asyncio.Protocol, args.host, args.port)
    else:
        context = tls_context() if args.cert else None
        options = dict(hostname="mail.test", auth_require_tls=args.require_tls,
                       require_starttls=args.require_tls, tls_context=None if args.implicit_tls else context)
        if args.auth:
            options["authenticator"] = authenticator
        server = await loop.create_server(lambda: RecordingSMTP(Handler(), **options), args.host, args.port,
                                          ssl=context if args.implicit_tls else None)
    print("PORT", server.sockets[0].getsockname()[1], flush=True)
    await asyncio.Event().wait()


def backlog():
    """A port whose queue of unaccepted connections is full: a further connect never completes."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(0)
    port = listener.getsockname()[1]
    fillers = []
    for _ in range(4):
        filler = socket.socket()
        filler.setblocking(False)
        filler.connect_ex(("127.0.0.1", port))
        fillers.append(filler)
    print("PORT", port, flush=True)
    asyncio.run(asyncio.Event().wait())


def main():
    global args
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--mode", choices=["smtp", "stall", "backlog"], default="smtp")
    parser.add_argument("--auth", help="USER:PASSWORD accepted by AUTH")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--require-tls", action="store_true", help="STARTTLS before AUTH and MAIL")
    parser.add_argument("--implicit-tls", action="store_true", help="TLS from the first byte")
    args = parser.parse_args()
    if args.mode == "backlog":
        backlog()
    else:
        asyncio.run(serve())


if __name__ == "__main__":
    main()

# The test interface called with positional and keyword arguments, a missing
# keyword, wrong types, an unknown function and a function it does not answer.
import qvhost
from qvhost import Point3

def attempt(what, call):
    try:
        print(what, "->", repr(call()))
    except Exception as e:
        print(what, "->", type(e).__name__ + ":", e)

attempt("positional", lambda: QVHostTest.echo(3, "box"))
attempt("keywords", lambda: QVHostTest.echo(3, "box", note="hello", scale=2.5))
attempt("any case", lambda: qvhost.qvhosttest.ECHO(1, "x", NOTE="y"))
attempt("wrong type", lambda: QVHostTest.echo("three", "box"))
attempt("wrong keyword type", lambda: QVHostTest.echo(3, "box", scale="big"))
attempt("no script form", lambda: QVHostTest.echo(3, object()))
attempt("count", lambda: QVHostTest.echo(3))
attempt("unknown keyword", lambda: QVHostTest.echo(3, "box", colour=1))
attempt("unknown function", lambda: QVHostTest.explode(1))
attempt("not answered", lambda: QVHostTest.declaredOnly())
attempt("points", lambda: QVHostTest.sum([Point3(1, 2, 3), Point3(1, 1, 1)]))
attempt("bad item", lambda: QVHostTest.sum([Point3(1, 2, 3), "x"]))
attempt("frames", lambda: QVHostTest.nextFrame(10))
attempt("property", lambda: QVHostTest.version)
attempt("host error", lambda: QVHostTest.fail("Number of points less than 1 or pointsArray is undefined."))
attempt("core error", lambda: QVHostTest.coreFail())
attempt("bits", lambda: QVHostTest.withFirst({3, 4, 5}))
attempt("bits from a list", lambda: QVHostTest.withFirst([7, 0, 2]))
print(sorted(qvhost.interfaces()))

print("before the error")
QVHostTest.fail("The specified node value cannot be null or undefined.")
print("never printed")

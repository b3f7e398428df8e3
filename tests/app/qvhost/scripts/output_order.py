# Prompt line, temporary prompts, listener and script output in one stream.
print("first")
QVHostTest.say("listener line\n", "Pick an object", "Done in 2 s")
print("second ünïcode")
QVHostTest.say("partial ", "Next", "Again")
print("third")

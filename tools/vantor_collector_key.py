"""The test collector's RSA-1024 private key.

It pairs with the public key compiled into the analytics SDK and exists only
for the loopback stand-in: nothing of the product ever holds it.
"""
E = 65537
N = int(
    "e382fd46839f577fdf8eed63af8f6fde55673f8ab7ff8c422bd3cebabf1f67484c4a2359d7b31e3c5d2e633c0b5881ca5fa1bcacd6996a1cfadbb7872421f7e1cd963d5dbafb56662826220929dea61f927c9f57d944504958858299f9a6ea7fa54061b73d457d5e391154c9d7353b32e107f1fb3fd8c39ba4c927e6fa40b62f",
    16)
D = int(
    "d3d844be44113b0876c23f89730fbcbaea0b19bfb154e2e53aaa1ef504c1d90a18ff6fab588e10b9648aad1c5bf42de6a2e59729d92941057b10dbf39a5186dd9967a99982d3753de669fdfa6f11624f853e9d68fbc914cad9aab1deff115ef1918b052da605b78a2a40fcab466bd7e8ebdbe8bc068d3ea080d48b341efff51",
    16)

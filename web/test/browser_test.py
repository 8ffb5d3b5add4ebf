#!/usr/bin/python3
"""The page in headless Chromium, served from 127.0.0.1 and opened from its folder: the bundled
example encoded through the controls to the command line's bytes, decoded back, a wrong key
refused as the command line refuses it.

    MV5_WEB_DIR=build-wasm/site MV5_BINARY=build/marvesk5 python3 web/test/browser_test.py
"""
import functools
import http.server
import os
import pathlib
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

ROOT = pathlib.Path(__file__).resolve().parents[2]
SITE = (ROOT / os.environ.get("MV5_WEB_DIR", "build-wasm/site")).resolve()
BINARY = (ROOT / os.environ.get("MV5_BINARY", "build/marvesk5")).resolve()
EXAMPLES = ROOT / "examples"


def cli(*args, cwd):
    env = dict(os.environ, HOME=str(cwd), XDG_CONFIG_HOME=str(cwd))
    env.pop("MARVESK5_CONFIG", None)
    return subprocess.run([str(BINARY), *args], cwd=cwd, env=env, capture_output=True, check=False)


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Page(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = pathlib.Path(tempfile.mkdtemp(prefix="mv5-page-"))
        cls.downloads = cls.work / "downloads"
        cls.downloads.mkdir()
        for f in ("CONFIG.MV5", "keys.txt", "logbook.txt"):
            shutil.copy(EXAMPLES / f, cls.work / f)
        made = cli("encode", "-c", "CONFIG.MV5", "-k", "keys.txt", "-o", "expected.mv5",
                   "logbook.txt", cwd=cls.work)
        assert made.returncode == 0, made.stderr
        cls.expected = (cls.work / "expected.mv5").read_bytes()

        handler = functools.partial(Quiet, directory=str(SITE))
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()

        options = webdriver.ChromeOptions()
        for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                    "--allow-file-access-from-files"):
            options.add_argument(arg)
        options.add_experimental_option("prefs", {
            "download.default_directory": str(cls.downloads),
            "download.prompt_for_download": False,
            "safebrowsing.enabled": False,
        })
        service = Service(executable_path=shutil.which("chromedriver"))
        cls.browser = webdriver.Chrome(options=options, service=service)
        cls.browser.set_window_size(1000, 1600)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.shutdown()
        shutil.rmtree(cls.work, ignore_errors=True)

    def open(self, url):
        self.browser.get(url)
        self.wait_status("Ready.")

    def wait_status(self, start):
        WebDriverWait(self.browser, 60).until(
            lambda b: b.find_element(By.ID, "status").text.startswith(start))

    def click(self, element_id):
        self.browser.find_element(By.ID, element_id).click()

    def download(self, name):
        """The file the download link gives, once the browser has written it."""
        target = self.downloads / name
        target.unlink(missing_ok=True)
        link = self.browser.find_element(By.ID, "download")
        self.assertEqual(link.get_attribute("download"), name)
        link.click()
        for _ in range(300):
            if target.exists() and not list(self.downloads.glob("*.crdownload")):
                return target.read_bytes()
            time.sleep(0.1)
        self.fail(f"no download of {name}")

    def messages(self):
        return [li.text for li in self.browser.find_elements(By.CSS_SELECTOR, "#messages li")]

    def encode_example(self):
        self.click("example")
        self.click("encode")
        self.wait_status("Encoded")
        self.assertEqual(self.download("logbook.txt.mv5"), self.expected)

    def test_served_encode_decode_and_wrong_keys(self):
        self.open(f"http://127.0.0.1:{self.server.server_address[1]}/index.html")
        shot = os.environ.get("MV5_SCREENSHOT")
        if shot:  # the page as it opens, for the README
            self.browser.set_window_size(900, 1900)
            self.browser.save_screenshot(shot)
        self.encode_example()

        # The download decoded back through the file control.
        self.browser.find_element(By.ID, "file").send_keys(str(self.downloads / "logbook.txt.mv5"))
        WebDriverWait(self.browser, 10).until(
            lambda b: "logbook.txt.mv5" in b.find_element(By.ID, "file-about").text)
        self.click("decode")
        self.wait_status("Decoded")
        self.assertEqual(self.download("logbook.txt"), (EXAMPLES / "logbook.txt").read_bytes())
        self.assertEqual(self.messages(), [])

        # Other keys, typed: refused with the command line's sentence, nothing offered.
        self.browser.find_element(By.CSS_SELECTOR, "input[name=keys-from][value=typed]").click()
        self.browser.find_element(By.ID, "keys-typed").send_keys("11\n22\n33")
        self.click("decode")
        self.wait_status("Refused")
        shutil.copy(self.downloads / "logbook.txt.mv5", self.work / "logbook.txt.mv5")
        (self.work / "other.txt").write_text("        11\n        22\n        33\n")
        said = cli("decode", "-c", "CONFIG.MV5", "-k", "other.txt", "-o", "back.txt",
                   "logbook.txt.mv5", cwd=self.work).stderr.decode().splitlines()
        self.assertEqual(self.messages(), [said[0]])
        self.assertEqual(self.messages(),
                         ["marvesk5: error: the keys do not match the input 'logbook.txt.mv5': "
                          "its hash count is 890, the keys give 66"])
        self.assertFalse(self.browser.find_element(By.ID, "download").is_displayed())

        # Check under the right keys, from the key file again.
        self.browser.find_element(By.CSS_SELECTOR, "input[name=keys-from][value=file]").click()
        self.click("check")
        self.wait_status("Checked")
        self.assertEqual(self.messages(), ["'logbook.txt.mv5': ok"])

    def test_opened_from_its_folder(self):
        self.open((SITE / "index.html").as_uri())
        self.encode_example()
        # A coded file without the suffix decodes to its name with ".txt" added.
        renamed = self.work / "coded.dat"
        shutil.copy(self.downloads / "logbook.txt.mv5", renamed)
        self.browser.find_element(By.ID, "file").send_keys(str(renamed))
        WebDriverWait(self.browser, 10).until(
            lambda b: "coded.dat" in b.find_element(By.ID, "file-about").text)
        self.click("decode")
        self.wait_status("Decoded")
        self.assertEqual(self.download("coded.dat.txt"), (EXAMPLES / "logbook.txt").read_bytes())
        # Past the largest file: said, and not taken.
        big = self.work / "big.txt"
        with open(big, "wb") as f:
            f.truncate(65 * 1024 * 1024)
        self.browser.find_element(By.ID, "file").send_keys(str(big))
        WebDriverWait(self.browser, 10).until(
            lambda b: "big.txt" in b.find_element(By.ID, "file-about").text)
        self.assertEqual(self.browser.find_element(By.ID, "file-about").text,
                         "'big.txt' is 65.0 MiB: the largest file this page takes is 64.0 MiB. "
                         "Use the command line for it.")
        self.click("encode")
        self.assertEqual(self.messages(), ["marvesk5: error: choose a file first"])

    def test_readable_on_a_phone(self):
        self.browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": 375, "height": 800, "deviceScaleFactor": 1, "mobile": True})
        try:
            self.open((SITE / "index.html").as_uri())
            widths = self.browser.execute_script(
                "return [document.documentElement.scrollWidth, window.innerWidth]")
            self.assertEqual(widths, [375, 375])
        finally:
            self.browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


if __name__ == "__main__":
    unittest.main(verbosity=2)
